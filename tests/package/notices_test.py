#!/usr/bin/env python3
"""The notices of the release zip, read against what dpkg says: THIRD-PARTY-NOTICES.txt names each
bundled DLL with its Debian binary package and version, the source packages it was built from
(its own and those in Built-Using) with their versions and their pages in Debian's snapshot
archive, its licence, and licence texts in licenses/ that are those of the installed packages,
byte for byte; it states the mingw-w64 runtime's notice that every binary carries; every file in
licenses/ is named there.

    notices_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import re
import sys
import urllib.parse
from pathlib import Path

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import ReleaseTest, field, package_of, run_tests, sources_of

COMMON_LICENCES = Path("/usr/share/common-licenses")


def snapshot_page(source, version):
    return f"https://snapshot.debian.org/package/{source}/{urllib.parse.quote(version, safe='')}/"


class Notices(ReleaseTest):
    def setUp(self):
        self.notices = self.packed.text("THIRD-PARTY-NOTICES.txt")
        self.blocks = {block.split("\n", 1)[0]: block for block in self.notices.split("\n\n")}

    def named_texts(self, block):
        """The files of licenses/ that a block names, with their bytes in the zip."""
        names = re.findall(r"(?<![\w/-])licenses/[^\s,():]+", block)
        for name in names:
            self.assertTrue(name in self.packed.files, f"the notices name {name}, which is missing")
        return [self.packed.files[name] for name in names]

    def test_each_bundled_dll_has_its_packages_sources_licence_and_texts(self):
        runtime = self.packed.manifest["runtime"]
        self.assertGreaterEqual(len(runtime), 4)
        for dll, path in runtime.items():
            with self.subTest(dll=dll):
                self.assertTrue(dll in self.packed.files, f"the zip lacks {dll}")
                self.assertTrue(dll in self.blocks, f"the notices have no part for {dll}")
                block = self.blocks[dll]
                package = package_of(path)
                self.assertIn(f"Debian binary package: {package} {field(package, 'Version')} ",
                              block)
                sources = sources_of(package)
                if package.startswith("gcc-mingw-w64-"):
                    # The GCC code comes from gcc-12, built by the runtime package's own source.
                    self.assertEqual([name for name, _ in sources], ["gcc-mingw-w64", "gcc-12"])
                for name, version in sources:
                    self.assertIn(f"{name} {version}", block)
                    self.assertIn(snapshot_page(name, version), block)
                licence = re.search(r"^  Licence: (.+)$", block, re.M)
                self.assertIsNotNone(licence, "no licence")
                texts = self.named_texts(block)
                copyright_file = Path("/usr/share/doc") / package / "copyright"
                self.assertTrue(copyright_file.read_bytes() in texts,
                                f"no copy of {copyright_file} among the texts named")
                for identifier, text in (("GPL-3.0", "GPL-3"), ("Apache-2.0", "Apache-2.0")):
                    if identifier in licence[1]:
                        self.assertTrue((COMMON_LICENCES / text).read_bytes() in texts,
                                        f"{identifier}, but no copy of {COMMON_LICENCES / text}")

    def test_libstdcxx_carries_the_number_conversion_notices(self):
        supplement = (self.sources / "packaging" / "number-conversion-notices.txt").read_bytes()
        self.assertTrue(supplement in self.named_texts(self.blocks["libstdc++-6.dll"]),
                        "no copy of packaging/number-conversion-notices.txt among the texts")
        for named in (b"Ryu", b"Copyright 2018 Ulf Adams", b"fast_float",
                      b"Copyright (c) 2021 The fast_float authors"):
            self.assertIn(named, supplement)

    def test_the_mingw_w64_runtimes_notice_is_stated(self):
        for path in self.packed.manifest["linked_runtime"]:
            package = package_of(path)
            self.assertIn(f"{package} {field(package, 'Version')}", self.notices)
            copyright_file = (Path("/usr/share/doc") / package / "copyright").read_text()
            whole = next(p for p in copyright_file.split("\n\n") if p.startswith("Files: *\n"))
            self.assertTrue("\n".join("    " + line for line in whole.split("\n")) in self.notices,
                            f"the notices do not quote the Files: * paragraph of {package}")
            self.assertTrue(copyright_file.encode() in self.named_texts(self.notices),
                            f"no copy of {package}'s copyright file among the texts")

    def test_every_licence_text_is_named(self):
        texts = [name for name in self.packed.files if name.startswith("licenses/")]
        self.assertTrue(texts)
        for name in texts:
            self.assertIn(name, self.notices)


if __name__ == "__main__":
    run_tests(Notices)

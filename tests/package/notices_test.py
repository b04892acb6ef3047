#!/usr/bin/env python3
"""The notices of the release zip, read against what dpkg says and against the images
themselves: THIRD-PARTY-NOTICES.txt names each bundled DLL with its Debian binary package and
version, the source packages it was built from (its own and those in Built-Using) with their
versions and their pages in Debian's snapshot archive, every component whose code its symbols
show, its licence, the dated change that the release made to it, and licence texts in licenses/
that are those of the installed packages, byte for byte; the program and the library have a
block of their own that names the toolchain's code built into them; it states the mingw-w64
runtime's notice that every binary carries; the supplement quotes the notices that the sources
ask for (Silicon Graphics and Hewlett-Packard as the installed headers carry them); licenses/
holds GCC's Runtime Library Exception and the LGPL 2.1; every file in licenses/ is named there.

    notices_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import re
import shutil
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import ReleaseTest, field, package_of, run_tests, sources_of

COMMON_LICENCES = Path("/usr/share/common-licenses")
SUPPLEMENT = "licenses/runtime-notices.txt"

# What a DLL's own symbols show of the code in it (a pattern that its symbol table matches, the
# leading underscore of 32-bit names aside), and what its block must then say: a name of the
# component, the SPDX licence that the block states, the licence texts that the zip then holds.
COMPONENTS = (
    ("the STL of Silicon Graphics and Hewlett-Packard: tree.cc", r"_ZSt18_Rb_tree_increment",
     "Silicon Graphics and Hewlett-Packard", "LicenseRef-SGI-HP-STL", [SUPPLEMENT]),
    ("the STL: list.cc", r"_ZNSt8__detail15_List_node_base7_M_hook",
     "Silicon Graphics and Hewlett-Packard", "LicenseRef-SGI-HP-STL", [SUPPLEMENT]),
    ("the STL: strstream.cc", r"_ZNSt12strstreambuf", "Silicon Graphics and Hewlett-Packard",
     "LicenseRef-SGI-HP-STL", [SUPPLEMENT]),
    ("the demangler", r"^__cxa_demangle$", "demangler",
     "GPL-2.0-or-later WITH GCC-exception-2.0", ["licenses/GPL-2.txt", SUPPLEMENT]),
    ("Ryu", r"^_ZSt8to_charsPcS_d$", "Ryu", "Apache-2.0 OR BSL-1.0",
     ["licenses/Apache-2.0.txt", SUPPLEMENT]),
    ("fast_float", r"^_ZSt10from_charsPKcS0_RdSt12chars_format$", "fast_float",
     "Apache-2.0 OR MIT", ["licenses/Apache-2.0.txt", SUPPLEMENT]),
    ("soft-fp", r"^__(add|mul)tf3$", "soft-fp", "LicenseRef-soft-fp",
     ["licenses/LGPL-2.1.txt", SUPPLEMENT]),
    ("gdtoa", r"^__gdtoa$", "gdtoa", "LicenseRef-gdtoa", [SUPPLEMENT]),
    ("pformat", r"^__mingw_pformat$", "pformat", "LicenseRef-gdtoa", [SUPPLEMENT]),
    ("mingw-w64's start-up code", r"^_pei386_runtime_relocator$", "mingw-w64 runtime",
     "LicenseRef-mingw-w64-public-domain AND ZPL-2.1",
     ["licenses/{mingw}-copyright.txt"]),
    ("libgcc", r"_chkstk_ms$", "GCC's runtime", "GPL-3.0-or-later WITH GCC-exception-3.1",
     ["licenses/GPL-3.txt", "licenses/COPYING.RUNTIME.txt"]),
    ("libssp", r"^__stack_chk_fail$", "GCC's runtime", "GPL-3.0-or-later WITH GCC-exception-3.1",
     ["licenses/GPL-3.txt", "licenses/COPYING.RUNTIME.txt"]),
    ("winpthreads", r"^pthread_create$", "winpthreads", "MIT AND BSD-3-Clause", []),
)


def own_symbols(dll_path, architecture):
    """The external symbols that a DLL defines itself (an import's thunk is left out), with the
    leading underscore of 32-bit names taken off."""
    triple = "x86_64" if architecture == "x64" else "i686"
    nm = shutil.which(f"{triple}-w64-mingw32-nm")
    answer = subprocess.run([nm, "--defined-only", "--extern-only", str(dll_path)],
                            capture_output=True, text=True, check=True).stdout
    names = {line.split()[-1] for line in answer.splitlines() if len(line.split()) == 3}
    names = {name for name in names
             if not name.startswith("__imp_") and f"__imp_{name}" not in names}
    if architecture == "x86":
        names = {name[1:] if name.startswith("_") else name for name in names}
    return names


def quoted_comment(path, first_line):
    """The paragraph of a C comment in the file at `path` that begins with `first_line`, its
    margins taken off, as a list of lines."""
    lines = [re.sub(r"^ \* ?", "", line) for line in path.read_text().split("\n")]
    start = lines.index(first_line)
    end = next(i for i in range(start, len(lines)) if "without express or implied" in lines[i])
    return lines[start:end + 1]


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

    def test_each_dlls_block_names_every_component_that_its_symbols_show(self):
        architecture = self.packed.manifest["architecture"]
        # The mingw-w64 package of the architecture, whose copyright file states its notices.
        mingw = "mingw-w64-{}-dev".format("x86-64" if architecture == "x64" else "i686")
        for dll in self.packed.manifest["runtime"]:
            symbols = own_symbols(self.build / "bin" / dll, architecture)
            block = self.blocks[dll]
            licence = re.search(r"^  Licence: (.+)$", block, re.M)[1]
            named = re.findall(r"(?<![\w/-])licenses/[^\s,():]+", block)
            found = 0
            for case, pattern, name, expression, texts in COMPONENTS:
                if not any(re.search(pattern, symbol) for symbol in symbols):
                    continue
                found += 1
                with self.subTest(dll=dll, component=case):
                    self.assertIn(name, block)
                    self.assertIn(expression, licence)
                    for text in texts:
                        text = text.format(mingw=mingw)
                        self.assertIn(text, named)
                        self.assertIn(text, self.packed.files)
            # Every DLL holds at least the toolchain's start-up code and its own.
            self.assertGreaterEqual(found, 2, f"{dll}: its symbols show fewer than two parts")

    def test_the_program_and_the_library_name_the_toolchains_code_in_them(self):
        own = [name for name in self.packed.manifest["files"]
               if name not in self.packed.manifest["runtime"]]
        block = self.blocks[" and ".join(own)]
        licence = re.search(r"^  Licence: (.+)$", block, re.M)[1]
        for term in ("MIT", "LicenseRef-mingw-w64-public-domain", "ZPL-2.1",
                     "GPL-3.0-or-later WITH GCC-exception-3.1", "LicenseRef-SGI-HP-STL"):
            self.assertIn(term, licence)
        for path in self.packed.manifest["linked_runtime"]:
            package = package_of(path)
            with self.subTest(linked=path):
                self.assertIn(f"Debian binary package: {package} {field(package, 'Version')}",
                              block)
                self.assertIn(f"licenses/{package}-copyright.txt", block)
        for named in ("crtbegin.o", "libgcc.a", "libstdc++'s headers", "mingw-w64 runtime",
                      "LICENSE.txt", SUPPLEMENT, "licenses/COPYING.RUNTIME.txt"):
            self.assertIn(named, block)
        self.assertNotIn("own (MIT", self.notices)

    def test_each_dll_states_its_change_its_tool_and_the_date(self):
        stamp = self.packed.manifest["time_stamp"]
        date = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(stamp))
        triple = "x86_64" if self.packed.manifest["architecture"] == "x64" else "i686"
        strip = f"{triple}-w64-mingw32-strip"
        tool_package = package_of(shutil.which(strip))
        for dll in self.packed.manifest["runtime"]:
            with self.subTest(dll=dll):
                said = " ".join(self.blocks[dll].split())
                self.assertIn(f"Changed for this release on {date}", said)
                self.assertIn("without its debugging information", said)
                self.assertIn("time stamp in its PE header", said)
                self.assertIn(f"`{strip} --strip-debug`", said)
                self.assertIn(f"{tool_package} {field(tool_package, 'Version')}", said)

    def test_the_supplement_quotes_the_stl_notices_as_the_headers_carry_them(self):
        supplement = self.packed.text(SUPPLEMENT)
        self.assertEqual(self.packed.files[SUPPLEMENT],
                         (self.sources / "packaging" / "runtime-notices.txt").read_bytes())
        header = Path(next(path for path in self.packed.manifest["linked_runtime"]
                           if path.endswith("stl_vector.h"))).with_name("stl_algobase.h")
        for first in ("Copyright (c) 1994", "Copyright (c) 1996-1998"):
            with self.subTest(notice=first):
                quoted = "\n".join("    " + line if line else ""
                                   for line in quoted_comment(header, first))
                self.assertTrue(quoted in supplement,
                                f"{SUPPLEMENT} does not quote the notice of {header} that "
                                f"begins {first!r}:\n{quoted}")
        for named in ("Ryu", "Copyright 2018 Ulf Adams", "fast_float",
                      "Copyright (c) 2021 The fast_float authors", "Lucent Technologies",
                      "Keith Marshall", "unlimited permission to link", "mingw-w64 10.0.0-3",
                      "gcc-12 12.2.0-14+deb12u1"):
            self.assertIn(named, supplement)

    def test_the_runtime_exception_and_the_lgpl_are_files_of_their_own(self):
        exception = self.packed.text("licenses/COPYING.RUNTIME.txt")
        self.assertTrue(exception.startswith("GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3.1, "))
        self.assertTrue(exception.endswith("requirements of the license of GCC.\n"))
        self.assertIn(exception, Path("/usr/share/doc/gcc-12-base/copyright").read_text())
        self.assertEqual(self.packed.files["licenses/LGPL-2.1.txt"],
                         (COMMON_LICENCES / "LGPL-2.1").read_bytes())

    def test_the_mingw_w64_runtimes_notice_is_stated(self):
        runtimes = {package_of(path) for path in self.packed.manifest["linked_runtime"]}
        runtimes = [p for p in runtimes if re.fullmatch(r"mingw-w64-[\w-]+-dev", p)]
        self.assertEqual(len(runtimes), 1, "the images link not exactly one mingw-w64 runtime")
        for package in runtimes:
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

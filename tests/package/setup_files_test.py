#!/usr/bin/env python3
"""The setup program among the release's files, without Wine: SHA256SUMS lists it and every other
file of the release folder with its true hash; the SPDX document describes it as a package of its
own, with its true hash, the files of the zip and a licence expression that adds NSIS's stub and
decompressor as Debian's nsis copyright file states them. Where packaging/authenticode.py exists
(here a stand-in, in a copy of the sources), makensis hands it the setup program and its
uninstaller by their stable names, and what it writes into the setup program is what the release
lists and describes, in a document of its own namespace; when it fails, the release stops and
keeps no setup program.

    setup_files_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import Packed, ReleaseTest, run_tests, sha

# Stands in for the signing module: it logs each call and marks the file, and fails for the
# image that KELMIRA_TEST_FINALIZE_FAILS names. makensis hands it the uninstaller in a temporary
# file of its own in /tmp, which it leaves behind when the command fails: the failing stand-in
# removes that one itself.
STAND_IN = '''import os, sys
# The signing step as release.py imports it, which the program and library pass untouched, and as
# makensis runs it for the setup program and its uninstaller, whose calls it logs and marks.
def begin(output, attach_from):
    return "Authenticode: the setup programs' test's stand-in"
def finalize(name, path):
    pass
if __name__ == "__main__":
    command, name, path = sys.argv[1:]
    with open(os.environ["KELMIRA_TEST_FINALIZE_LOG"], "a") as log:
        log.write(f"{command} {name} {path}\\n")
    with open(path, "ab") as image:
        image.write(b"signed by the stand-in")
    if name.endswith(os.environ.get("KELMIRA_TEST_FINALIZE_FAILS", "?")):
        if name.endswith("-uninstall.exe"):
            os.remove(path)
        sys.exit(1)
'''
MARK = b"signed by the stand-in"


class SetupFiles(ReleaseTest):
    def setUp(self):
        self.setup = self.packed.output / f"{self.packed.top}-setup.exe"
        self.document = json.loads(self.packed.spdx_path.read_text())

    def test_sha256sums_lists_every_file_of_the_release_with_its_hash(self):
        listed = {}
        for line in (self.packed.output / "SHA256SUMS").read_text().splitlines():
            checksum, name = line.split("  ", 1)
            listed[name] = checksum
        files = {str(path.relative_to(self.packed.output)) for path in
                 self.packed.output.rglob("*") if path.is_file() and path.name != "SHA256SUMS"}
        self.assertIn(self.setup.name, listed)
        self.assertEqual(sorted(listed), sorted(files))
        for name, checksum in listed.items():
            self.assertEqual(checksum, sha("sha256", (self.packed.output / name).read_bytes()),
                             name)

    def test_the_document_describes_the_setup_program_as_a_package_of_its_own(self):
        packages = {p.get("packageFileName"): p for p in self.document["packages"]}
        setup, project = packages[self.setup.name], packages[self.packed.zip_path.name]
        self.assertEqual(setup["checksums"],
                         [{"algorithm": "SHA256",
                           "checksumValue": sha("sha256", self.setup.read_bytes())}])
        related = {(r["relationshipType"], r["relatedSpdxElement"])
                   for r in self.document["relationships"] if r["spdxElementId"] == setup["SPDXID"]}
        described = {r["relatedSpdxElement"] for r in self.document["relationships"]
                     if r["spdxElementId"] == "SPDXRef-DOCUMENT"}
        self.assertIn(setup["SPDXID"], described)
        files = {f["SPDXID"] for f in self.document["files"]}
        self.assertEqual(related, {("CONTAINS", file) for file in files})
        self.assertEqual(setup["packageVerificationCode"], project["packageVerificationCode"])
        self.assertEqual(setup["versionInfo"], self.packed.manifest["version"])
        self.assertEqual(setup["licenseConcluded"],
                         f"{project['licenseConcluded']} AND {nsis_licence()}")

    def test_makensis_hands_both_images_to_the_signing_step_and_stops_when_it_fails(self):
        work = Path(self.work.name)
        sources = work / "sources-with-signing"
        for folder in ("packaging", "scripts", "shell"):
            shutil.copytree(self.sources / folder, sources / folder)
        shutil.copy(self.sources / "LICENSE", sources)
        (sources / "packaging" / "authenticode.py").write_text(STAND_IN)
        log = work / "finalize.log"
        environment = {**os.environ, "KELMIRA_TEST_FINALIZE_LOG": str(log)}
        signed = Packed(sources, self.build, work / "signed", environment)
        setup = signed.output / self.setup.name
        calls = [line.split(" ", 2) for line in log.read_text().splitlines()]
        uninstaller = f"{self.packed.top}-uninstall.exe"
        self.assertEqual([(command, name) for command, name, _ in calls],
                         [("finalize", uninstaller), ("finalize", self.setup.name)])
        self.assertNotEqual(Path(calls[0][2]).parent, signed.output)
        self.assertEqual(Path(calls[1][2]), setup)
        data = setup.read_bytes()
        self.assertTrue(data.endswith(MARK), "the setup program is not the one signed in place")
        self.assertIn(f"{sha('sha256', data)}  {setup.name}",
                      (signed.output / "SHA256SUMS").read_text())
        document = json.loads(signed.spdx_path.read_text())
        described = next(package for package in document["packages"]
                         if package.get("packageFileName") == setup.name)
        self.assertEqual(described["checksums"],
                         [{"algorithm": "SHA256", "checksumValue": sha("sha256", data)}])
        # The same zip with another setup program: another document, in its own namespace.
        self.assertEqual(signed.zip_path.read_bytes(), self.packed.zip_path.read_bytes())
        self.assertNotEqual(document["documentNamespace"], self.document["documentNamespace"])
        for failing in (self.setup.name, uninstaller):
            with self.subTest(failing=failing):
                output = work / f"failing-{failing}"
                run = subprocess.run([str(sources / "scripts" / "package"), str(self.build),
                                      str(output)], capture_output=True, text=True,
                                     env={**environment, "KELMIRA_TEST_FINALIZE_FAILS": failing})
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn("makensis could not make", run.stderr)
                self.assertFalse((output / self.setup.name).exists())
                self.assertFalse((output / "SHA256SUMS").exists())


def nsis_licence():
    """The licence of NSIS's stub and zlib decompressor: the one that Debian's copyright file of
    the stubs' package states for NSIS's Source/exehead/ and Source/zlib/ (its Files: * part,
    which no later part narrows for them)."""
    info = subprocess.run(["makensis", "-HDRINFO"], capture_output=True, text=True).stdout
    stubs = Path(re.search(r"\bNSISDIR=([^,\s]+)", info)[1]) / "Stubs"
    owner = subprocess.run(["dpkg-query", "-S", str(stubs / "zlib-x86-unicode")],
                           capture_output=True, text=True, check=True).stdout.split(":", 1)[0]
    paragraphs = (Path("/usr/share/doc") / owner / "copyright").read_text().split("\n\n")
    licences = []
    for paragraph in paragraphs:
        files = re.match(r"Files: (.*(?:\n .*)*)", paragraph)
        if files and any(fnmatch.fnmatchcase(f"Source/{part}/x.c", pattern)
                         for pattern in files[1].split() for part in ("exehead", "zlib")):
            licences.append(re.search(r"^License: (\S+)", paragraph, re.MULTILINE)[1])
    assert licences == ["Zlib"], licences
    return "Zlib"


if __name__ == "__main__":
    run_tests(SetupFiles)

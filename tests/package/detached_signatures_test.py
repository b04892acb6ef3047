#!/usr/bin/env python3
"""The published signatures, as anyone checks a signed release with them: the build folder
signed by scripts/package (a throwaway signer, throwaway_signer.py), then packed again elsewhere
from the signatures folder alone, with no key, gives every file that the signed packing wrote,
byte for byte, and no other. Removing the signature from a signed image gives the unsigned image
(GNU ld's; lld leaves the PE checksum at 0, which signing fills in, so its images match in every
other byte). A signature does not attach to an image that differs by one byte: packing stops
with one line that names the file, and keeps nothing of the run, not even a zip that it had
finished.

    detached_signatures_test.py BUILD_FOLDER SOURCE_FOLDER ld|lld
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

# No cache of the shared modules in the source tree.
sys.dont_write_bytecode = True
from release_checks import Packed, copy_of_build, difference, run_tests
from throwaway_signer import ThrowawaySigner, osslsigncode, without_signing


def files_under(folder):
    """Each file under `folder` by its path inside it, with its bytes."""
    return {str(path.relative_to(folder)): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


def checksum_offset(image):
    """Where the PE checksum lies: 64 bytes into the optional header, which follows the
    signature (at the offset that the DOS header holds at 0x3C) and the 20-byte file header."""
    return int.from_bytes(image[0x3C:0x40], "little") + 4 + 20 + 64


class DetachedSignatures(unittest.TestCase):
    build = sources = linker = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        work = Path(cls.work.name)
        cls.signer = ThrowawaySigner(work / "signer")
        cls.plain = without_signing(os.environ)
        cls.signed = Packed(cls.sources, cls.build, work / "signed",
                            {**cls.plain, **cls.signer.environment()})
        cls.signatures = cls.signed.output / "signatures"
        cls.attached = Packed(cls.sources, cls.build, work / "attached", cls.plain,
                              ("--signatures", cls.signatures))
        cls.own = [name for name in cls.signed.manifest["files"]
                   if name not in cls.signed.manifest["runtime"]]

    @classmethod
    def tearDownClass(cls):
        cls.signer.close()
        cls.work.cleanup()

    def test_the_signatures_alone_give_every_signed_file_again_byte_for_byte(self):
        signed = {name: data for name, data in files_under(self.signed.output).items()
                  if not name.startswith("signatures/")}
        attached = files_under(self.attached.output)
        self.assertEqual(sorted(attached), sorted(signed))
        for name in signed:
            self.assertTrue(attached[name] == signed[name],
                            f"{name}: {difference(attached[name], signed[name])}")
        for name in self.own:
            self.assertTrue(self.attached.files[name] == self.signed.files[name], name)
            self.assertFalse(self.attached.files[name] == (self.build / "bin" / name).read_bytes(),
                             f"{name} is not signed")

    def test_removing_the_signature_gives_the_unsigned_image(self):
        for name in self.own:
            with self.subTest(name):
                signed = Path(self.work.name) / f"signed-{name}"
                removed = Path(self.work.name) / f"removed-{name}"
                signed.write_bytes(self.signed.files[name])
                status, said = osslsigncode("remove-signature", "-in", signed, "-out", removed)
                self.assertEqual(status, 0, said)
                unsigned = (self.build / "bin" / name).read_bytes()
                removed = removed.read_bytes()
                if self.linker == "lld":
                    at = checksum_offset(unsigned)
                    self.assertEqual(unsigned[at:at + 4], bytes(4))
                    self.assertNotEqual(removed[at:at + 4], bytes(4))
                    removed = removed[:at] + bytes(4) + removed[at + 4:]
                self.assertTrue(removed == unsigned, difference(removed, unsigned))

    def test_a_signature_stops_at_a_changed_image_and_the_run_keeps_nothing(self):
        work = Path(self.work.name)
        changed = copy_of_build(self.build, work / "changed-build")
        output = work / "refused"
        # The build folder first, whose zip is finished when the changed library is met.
        done = subprocess.run([self.sources / "scripts" / "package", "--signatures",
                               self.signatures, self.build, changed, output], env=self.plain,
                              capture_output=True, text=True)
        lines = [line for line in done.stderr.splitlines() if line.strip()]
        self.assertNotEqual(done.returncode, 0, f"scripts/package did not stop:\n{done.stdout}")
        self.assertEqual(len(lines), 1, done.stderr)
        architecture = self.signed.manifest["architecture"]
        self.assertIn(f"the signature SubKelmira.dll.pem does not match {architecture}/"
                      "SubKelmira.dll of this build", lines[0])
        # The first build's zip was written: the second build's program had its signature.
        self.assertEqual(done.stdout.count(f"signature of {architecture}/WndKelmira.exe\n"), 2,
                         done.stdout)
        self.assertEqual(sorted(files_under(output)), [])


if __name__ == "__main__":
    run_tests(DetachedSignatures, more=("linker",))

#!/usr/bin/env python3
"""The sources that `scripts/package sources` keeps, without a network: the list that it would
fetch for this build is each source package and version that the notices name and that dpkg
states for the bundled and linked runtime, and no other; given a local pool (file://) that holds
a source package signed with a throwaway key, it keeps the package when the .dsc's checksums and
signature hold, and when one file's SHA-256 is wrong, or the signer is not in the keyring, it
stops with a line that says so and keeps nothing.

    sources_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import ReleaseTest, package_of, sources_of

FIXTURE = "kelmira-fixture"
VERSION = "1.0-1"


def sources_command(sources, *arguments, environment=None):
    return subprocess.run([sys.executable, str(sources / "packaging" / "sources.py"), *arguments],
                          capture_output=True, text=True, env=environment)


class SourcesToFetch(ReleaseTest):
    def test_the_list_is_what_the_notices_and_dpkg_name(self):
        listed = sources_command(self.sources, "list", str(self.build))
        self.assertEqual(listed.returncode, 0, listed.stderr)
        fetched = {tuple(line.split(" ")) for line in listed.stdout.splitlines()}
        manifest = self.packed.manifest
        stated = set()
        for path in [*manifest["runtime"].values(), *manifest["linked_runtime"]]:
            stated |= set(sources_of(package_of(path)))
        self.assertEqual(fetched, stated)
        notices = self.packed.text("THIRD-PARTY-NOTICES.txt")
        linked = set(re.findall(r"https://snapshot\.debian\.org/package/([^/\s]+)/([^/\s]+)/",
                                notices))
        self.assertEqual({(name, version.replace("%2B", "+")) for name, version in linked},
                         fetched)


class Pool:
    """A Debian pool in a folder of its own, with one source package signed by a throwaway key."""

    def __init__(self, folder):
        self.folder = folder
        self.gnupg = folder / "gnupg"
        self.gnupg.mkdir(mode=0o700)
        self.environment = {**os.environ, "GNUPGHOME": str(self.gnupg)}
        self.keys = {}

    def gpg(self, *arguments):
        subprocess.run(["gpg", "--batch", "--quiet", "--pinentry-mode", "loopback",
                        "--passphrase", "", *arguments], check=True, env=self.environment,
                       capture_output=True)

    def key(self, name):
        """A throwaway key of `name`, and a keyring of it alone."""
        if name not in self.keys:
            self.gpg("--quick-gen-key", f"{name} <{name}@kelmira.invalid>", "ed25519", "sign",
                     "never")
            keyring = self.folder / f"{name}.gpg"
            self.gpg("--output", str(keyring), "--export", f"{name}@kelmira.invalid")
            self.keys[name] = keyring
        return self.keys[name]

    def publish(self, signer, wrong_sha256=False):
        """The fixture package in the pool: a tarball and its .dsc, signed by `signer`; with
        `wrong_sha256`, the .dsc states another SHA-256 for the tarball."""
        self.key(signer)
        package = self.folder / "pool" / "main" / FIXTURE[0] / FIXTURE
        package.mkdir(parents=True, exist_ok=True)
        tarball = f"{FIXTURE}_{VERSION}.tar.xz"
        data = b"the fixture's source\n"
        (package / tarball).write_bytes(data)
        sha256 = hashlib.sha256(data).hexdigest()
        if wrong_sha256:
            sha256 = hashlib.sha256(data + b"changed").hexdigest()
        dsc = (f"Format: 3.0 (native)\nSource: {FIXTURE}\nBinary: {FIXTURE}\n"
               f"Architecture: all\nVersion: {VERSION}\n"
               f"Maintainer: {signer} <{signer}@kelmira.invalid>\n"
               f"Checksums-Sha1:\n {hashlib.sha1(data).hexdigest()} {len(data)} {tarball}\n"
               f"Checksums-Sha256:\n {sha256} {len(data)} {tarball}\n"
               f"Files:\n {hashlib.md5(data).hexdigest()} {len(data)} {tarball}\n")
        unsigned = self.folder / "unsigned.dsc"
        unsigned.write_text(dsc)
        signed = package / f"{FIXTURE}_{VERSION}.dsc"
        signed.unlink(missing_ok=True)
        self.gpg("--local-user", f"{signer}@kelmira.invalid", "--clearsign", "--output",
                 str(signed), str(unsigned))
        return tarball


class FetchingFromAPool(unittest.TestCase):
    """Each case with a pool, and an output folder, of its own."""

    sources = None

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.pool = Pool(Path(self.work.name))
        self.output = Path(self.work.name) / "dist" / "sources"

    def tearDown(self):
        # gpg started an agent for the throwaway keys' folder, which would outlive the test.
        subprocess.run(["gpgconf", "--kill", "all"], env=self.pool.environment,
                       capture_output=True)
        self.work.cleanup()

    def fetch(self, keyring):
        return sources_command(self.sources, "fetch", "--archive",
                               Path(self.work.name).as_uri(), "--keyring", str(keyring),
                               str(self.output), "--source", f"{FIXTURE}={VERSION}")

    def kept(self):
        return sorted(p.name for p in self.output.iterdir()) if self.output.exists() else []

    def test_a_package_whose_checksums_and_signature_hold_is_kept(self):
        tarball = self.pool.publish("releaser")
        fetched = self.fetch(self.pool.key("releaser"))
        self.assertEqual(fetched.returncode, 0, fetched.stdout + fetched.stderr)
        self.assertEqual(self.kept(), [f"{FIXTURE}_{VERSION}.dsc", tarball])

    def test_a_wrong_checksum_stops_it_with_a_line_and_keeps_nothing(self):
        tarball = self.pool.publish("releaser", wrong_sha256=True)
        fetched = self.fetch(self.pool.key("releaser"))
        self.assertNotEqual(fetched.returncode, 0)
        self.assertEqual(fetched.stderr.strip().count("\n"), 0, fetched.stderr)
        self.assertIn(f"sources: {tarball} does not match {FIXTURE}_{VERSION}.dsc", fetched.stderr)
        self.assertIn("nothing was kept", fetched.stderr)
        self.assertNotIn("Traceback", fetched.stderr)
        self.assertEqual(self.kept(), [])

    def test_a_signature_by_a_key_not_in_the_keyring_stops_it_and_keeps_nothing(self):
        self.pool.publish("stranger")
        fetched = self.fetch(self.pool.key("releaser"))
        self.assertNotEqual(fetched.returncode, 0)
        self.assertIn(f"sources: dscverify does not accept {FIXTURE}_{VERSION}.dsc",
                      fetched.stderr)
        self.assertEqual(self.kept(), [])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} BUILD_FOLDER SOURCE_FOLDER")
    build, sources = Path(sys.argv[1]), Path(sys.argv[2])
    FetchingFromAPool.sources = sources
    loader = unittest.defaultTestLoader
    suite = unittest.TestSuite([loader.loadTestsFromTestCase(FetchingFromAPool)])
    SourcesToFetch.build, SourcesToFetch.sources = build, sources
    suite.addTests(loader.loadTestsFromTestCase(SourcesToFetch))
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)

#!/usr/bin/env python3
"""The release's Authenticode signatures, with a throwaway CA, code-signing certificate and
time-stamp server of the test's own (throwaway_signer.py). Given them, scripts/package signs the
program and the library of the zip, each with a time stamp that verifies against the server's CA
(osslsigncode's exit status alone does not say so), leaves the runtime DLLs as Debian made them,
and describes the signed bytes in the SPDX document and SHA256SUMS; the signatures folder holds
each signature and both chains. A changed byte and a CA that did not sign fail; after the
certificate has expired, the time stamp keeps a signature valid, and one without a time stamp
fails. The key's password reaches the tools in its file only, and a key on a PKCS#11 token
(softhsm2) signs as a key in a file does. Without a certificate scripts/package says that the
release is not Authenticode-signed; a wrong path, password, key, chain or server, and a mistyped
minisign key, each stop it with one line, no traceback and no output; so do signatures to attach
that lie where the run writes its own, which it keeps. The finalize command that makensis runs
signs, attaches or leaves a file, as the environment says.

    authenticode_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import concurrent.futures
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

# No cache of the shared modules in the source tree.
sys.dont_write_bytecode = True
from release_checks import Packed, difference, run_tests, sha
from throwaway_signer import (PASSWORD, PUBLISHER, ThrowawaySigner, openssl, osslsigncode,
                              without_signing)

SOFTHSM_MODULE = "/usr/lib/softhsm/libsofthsm2.so"
TIME_STAMP_OK = "Timestamp Server Signature verification: ok"


def verify(path, ca, time_stamp_ca, at=None):
    arguments = ["-CAfile", ca, "-TSA-CAfile", time_stamp_ca]
    if at is not None:
        arguments += ["-time", int(at)]
    return osslsigncode("verify", *arguments, "-in", path)


class SigningTest(unittest.TestCase):
    """A throwaway signer with its time-stamp server, for each test case class."""

    build = sources = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.folder = Path(cls.work.name)
        cls.signer = ThrowawaySigner(cls.folder / "signer")
        cls.plain = without_signing(os.environ)
        cls.signing = {**cls.plain, **cls.signer.environment()}
        cls.manifest = json.loads((cls.build / "shipped-files.json").read_text())
        cls.architecture = cls.manifest["architecture"]

    @classmethod
    def tearDownClass(cls):
        cls.signer.close()
        cls.work.cleanup()

    def unsigned(self, name):
        return (self.build / "bin" / name).read_bytes()

    def file(self, name, data):
        """`data` in a file of its own; its path."""
        path = Path(tempfile.mkdtemp(dir=self.folder)) / name
        path.write_bytes(data)
        return path

    def assert_same(self, data, expected, what):
        self.assertTrue(data == expected, f"{what}: {difference(data, expected)}")

    def assert_signed(self, path, time_stamped=True):
        status, said = verify(path, self.signer.root, self.signer.timestamp_root)
        self.assertEqual(status, 0, said)
        lines = said.splitlines()
        self.assertIn("Signature verification: ok", lines, said)
        self.assertIn(f"\t\tSubject: /CN={PUBLISHER}", lines, said)
        if time_stamped:
            self.assertIn(TIME_STAMP_OK, lines, said)

    def finalize(self, name, path, environment):
        return subprocess.run([sys.executable, self.sources / "packaging" / "authenticode.py",
                               "finalize", name, path], env=environment, capture_output=True,
                              text=True)


class SignedRelease(SigningTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.packed = Packed(cls.sources, cls.build, cls.folder / "dist", cls.signing)
        cls.own = [name for name in cls.manifest["files"] if name not in cls.manifest["runtime"]]

    def test_the_program_and_the_library_carry_time_stamped_signatures_the_dlls_none(self):
        self.assertEqual(sorted(self.own), ["SubKelmira.dll", "WndKelmira.exe"])
        images = [name for name in self.packed.files if name.endswith((".exe", ".dll"))]
        self.assertEqual(sorted(images), sorted(self.manifest["files"]))
        for name in images:
            with self.subTest(name):
                if name in self.own:
                    self.assertFalse(self.packed.files[name] == self.unsigned(name),
                                     f"{name} is the build's unsigned file")
                    self.assert_signed(self.file(name, self.packed.files[name]))
                else:
                    self.assert_same(self.packed.files[name], self.unsigned(name), name)
        self.assertIn("Authenticode: the program and the library are signed, and the setup "
                      f"programs with their uninstallers, time-stamped by {self.signer.url}",
                      self.packed.said)

    def test_the_setup_program_carries_a_time_stamped_signature(self):
        # Its uninstaller, inside it, was signed before it went in (installer.nsi's
        # !uninstfinalize): its signature is in the signatures folder.
        self.assert_signed(self.packed.output / f"{self.packed.top}-setup.exe")

    def test_the_document_and_the_checksums_describe_the_signed_bytes(self):
        document = json.loads(self.packed.spdx_path.read_text())
        described = {entry["fileName"].split("/", 2)[2]: entry["checksums"]
                     for entry in document["files"]}
        for name in self.own:
            with self.subTest(name):
                self.assertIn({"algorithm": "SHA256",
                               "checksumValue": sha("sha256", self.packed.files[name])},
                              described[name])
        checked = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"],
                                 cwd=self.packed.output, capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_a_changed_byte_fails_and_so_does_a_ca_that_did_not_sign(self):
        program = self.packed.files["WndKelmira.exe"]
        changed = bytearray(program)
        # Inside the image's own bytes, which the signature's digest covers.
        changed[len(self.unsigned("WndKelmira.exe")) // 2] ^= 1
        cases = [("a changed byte", bytes(changed), self.signer.root,
                  r"Calculated message digest : \w+ +MISMATCH"),
                 ("another CA", program, self.signer.other_root, "certificate verify error")]
        for what, data, ca, words in cases:
            with self.subTest(what):
                status, said = verify(self.file("WndKelmira.exe", data), ca,
                                      self.signer.timestamp_root)
                self.assertNotEqual(status, 0, said)
                self.assertIn("Signature verification: failed", said.splitlines(), said)
                self.assertRegex(said, words)

    def test_after_the_certificate_expires_only_a_time_stamped_signature_stays_valid(self):
        later = self.signer.expiry + 86400
        stamped = self.file("WndKelmira.exe", self.packed.files["WndKelmira.exe"])
        status, said = verify(stamped, self.signer.root, self.signer.timestamp_root, later)
        self.assertEqual(status, 0, said)
        self.assertIn(TIME_STAMP_OK, said.splitlines(), said)
        environment = {**self.plain, **self.signer.environment(time_stamps=False),
                       "KELMIRA_SIGNATURES_OUT": str(self.folder / "unstamped-signatures")}
        unstamped = self.file("WndKelmira.exe", self.unsigned("WndKelmira.exe"))
        done = self.finalize(f"{self.architecture}/WndKelmira.exe", unstamped, environment)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_signed(unstamped, time_stamped=False)
        status, said = verify(unstamped, self.signer.root, self.signer.timestamp_root, later)
        self.assertNotEqual(status, 0, said)
        self.assertIn("certificate has expired", said)

    def test_the_signatures_folder_holds_each_signature_and_the_chains(self):
        signatures = self.packed.output / "signatures"
        held = sorted(str(path.relative_to(signatures)) for path in signatures.rglob("*")
                      if path.is_file())
        setup_programs = [f"{self.packed.top}-{image}.exe.pem" for image in ("setup", "uninstall")]
        self.assertEqual(held, sorted(["codesign-chain.pem", "timestamp-chain.pem",
                                       *(f"{self.architecture}/{name}.pem" for name in self.own),
                                       *setup_programs]))
        self.assertEqual((signatures / "codesign-chain.pem").read_bytes(),
                         self.signer.chain.read_bytes())
        self.assertEqual((signatures / "timestamp-chain.pem").read_bytes(),
                         self.signer.timestamp_root.read_bytes())
        for name in self.own:
            pem = (signatures / self.architecture / f"{name}.pem").read_bytes()
            self.assertTrue(pem.startswith(b"-----BEGIN PKCS7-----\n"), pem[:40])


class Keys(SigningTest):
    """How the key and its password reach osslsigncode."""

    def test_the_password_reaches_the_tools_in_its_file_only(self):
        tools = self.folder / "tools"
        tools.mkdir()
        log = self.folder / "command-lines"
        for tool in ("osslsigncode", "openssl"):
            wrapper = tools / tool
            wrapper.write_text(f'#!/bin/sh\nprintf "%s\\n" "{tool}" "$@" >>"{log}"\n'
                               f'exec "{shutil.which(tool)}" "$@"\n')
            wrapper.chmod(0o755)
        environment = {**self.signing, "PATH": f"{tools}:{os.environ['PATH']}",
                       "KELMIRA_SIGNATURES_OUT": str(self.folder / "wrapped-signatures")}
        program = self.file("WndKelmira.exe", self.unsigned("WndKelmira.exe"))
        done = self.finalize(f"{self.architecture}/WndKelmira.exe", program, environment)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_signed(program)
        arguments = log.read_text().splitlines()
        self.assertIn("-readpass", arguments)
        self.assertNotIn(PASSWORD, log.read_text())

    def test_a_key_on_a_pkcs11_token_signs_as_a_key_in_a_file_does(self):
        token = self.folder / "token"
        (token / "objects").mkdir(parents=True)
        config = token / "softhsm2.conf"
        config.write_text(f"directories.tokendir = {token / 'objects'}\n"
                          "objectstore.backend = file\nlog.level = ERROR\n")
        pin, wrong_pin = token / "pin", token / "wrong-pin"
        pin.write_text("2468\n")
        wrong_pin.write_text("1357\n")
        unencrypted = token / "key.p8"
        openssl("pkcs8", "-topk8", "-nocrypt", "-in", self.signer.key, "-passin",
                f"file:{self.signer.password_file}", "-out", unencrypted)
        softhsm = {**self.plain, "SOFTHSM2_CONF": str(config)}
        for command in (["--init-token", "--free", "--label", "kelmira-test", "--pin", "2468",
                         "--so-pin", "97531"],
                        ["--import", unencrypted, "--token", "kelmira-test", "--label", "codesign",
                         "--id", "01", "--pin", "2468"]):
            done = subprocess.run(["softhsm2-util", *map(str, command)], env=softhsm,
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        environment = {**self.signing, **softhsm,
                       "KELMIRA_CODESIGN_PKCS11_MODULE": SOFTHSM_MODULE,
                       "KELMIRA_CODESIGN_KEY": "pkcs11:token=kelmira-test;object=codesign",
                       "KELMIRA_CODESIGN_PASSWORD_FILE": str(pin),
                       "KELMIRA_SIGNATURES_OUT": str(self.folder / "token-signatures")}
        program = self.file("WndKelmira.exe", self.unsigned("WndKelmira.exe"))
        done = self.finalize(f"{self.architecture}/WndKelmira.exe", program, environment)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_signed(program)
        unsigned = self.file("WndKelmira.exe", self.unsigned("WndKelmira.exe"))
        done = self.finalize(f"{self.architecture}/WndKelmira.exe", unsigned,
                             {**environment, "KELMIRA_CODESIGN_PASSWORD_FILE": str(wrong_pin)})
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stderr.strip().count("\n"), 0, done.stderr)
        self.assertRegex(done.stderr, f"^authenticode: signing {self.architecture}/WndKelmira"
                                      r"\.exe failed: .*Login failed")
        self.assert_same(unsigned.read_bytes(), self.unsigned("WndKelmira.exe"), unsigned)


class Refusals(SigningTest):
    """What scripts/package says where it cannot sign as asked, and where it is not asked to."""

    def package(self, environment, options=(), output=None):
        output = output or Path(tempfile.mkdtemp(dir=self.folder))
        done = subprocess.run([self.sources / "scripts" / "package", *map(str, options),
                               self.build, output], env=environment, capture_output=True,
                              text=True)
        return done, output

    def test_without_a_certificate_it_says_that_the_release_is_not_authenticode_signed(self):
        packed = Packed(self.sources, self.build, self.folder / "unsigned", self.plain)
        self.assertIn("The release is not Authenticode-signed: KELMIRA_CODESIGN_CERT names no "
                      "code-signing certificate", packed.said)
        for name in self.manifest["files"]:
            self.assert_same(packed.files[name], self.unsigned(name), name)
        self.assertFalse((packed.output / "signatures").exists())

    def test_each_wrong_setting_stops_it_with_one_line_and_no_output(self):
        wrong_password = self.folder / "wrong-password"
        wrong_password.write_text("not the password\n")
        missing = self.folder / "missing.pem"
        # A port that is bound but does not listen refuses every connection.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        cases = [
            ("a wrong certificate path", {"KELMIRA_CODESIGN_CERT": str(missing)}, (),
             f"KELMIRA_CODESIGN_CERT names {missing}, which is no file"),
            ("a wrong password", {"KELMIRA_CODESIGN_PASSWORD_FILE": str(wrong_password)}, (),
             f"the key {self.signer.key} (KELMIRA_CODESIGN_KEY) cannot be read"),
            ("a mistyped minisign key", {"KELMIRA_SIGNING_KEY": str(missing)}, (),
             f"KELMIRA_SIGNING_KEY names {missing}, which is no file"),
            ("the key of another certificate",
             {"KELMIRA_CODESIGN_KEY": str(self.signer.other_root.with_suffix(".key"))}, (),
             "is not the key of the certificate"),
            ("the chain of another CA", {"KELMIRA_CODESIGN_CHAIN": str(self.signer.other_root)},
             (), "does not verify against the chain"),
            ("a time-stamp server that refuses",
             {"KELMIRA_TIMESTAMP_URL": f"http://127.0.0.1:{closed.getsockname()[1]}/"}, (),
             f"signing {self.architecture}/WndKelmira.exe failed: "),
            ("a time-stamp server without its chain", {"KELMIRA_TIMESTAMP_CHAIN": ""}, (),
             "KELMIRA_TIMESTAMP_CHAIN names no file"),
            ("a key without a certificate", {"KELMIRA_CODESIGN_CERT": ""}, (),
             "KELMIRA_CODESIGN_CHAIN is set, but KELMIRA_CODESIGN_CERT names no code-signing "
             "certificate"),
            ("signatures to attach and a key", {}, ("--signatures", self.signer.folder),
             "attaching needs no certificate or key"),
            ("a signatures folder that does not exist", dict.fromkeys(self.signer.environment(),
                                                                       ""),
             ("--signatures", missing), f"the signatures folder {missing} does not exist"),
        ]
        # Each case alone, all at once.
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(lambda case: self.package({**self.signing, **case[1]}, case[2]),
                                 cases))
        for (what, _, _, words), (done, output) in zip(cases, runs):
            with self.subTest(what):
                self.assert_stopped_in_one_line(done, words)
                self.assertEqual(list(output.iterdir()), [])

    def test_signatures_to_attach_where_the_run_writes_its_own_are_left_as_they_are(self):
        output = self.folder / "republished"
        signature = output / "signatures" / self.architecture / "WndKelmira.exe.pem"
        signature.parent.mkdir(parents=True)
        signature.write_text("kept\n")
        done, _ = self.package(self.plain, ("--signatures", output / "signatures"), output)
        self.assert_stopped_in_one_line(done, "are where this run writes signatures")
        self.assertEqual(signature.read_text(), "kept\n")

    def assert_stopped_in_one_line(self, done, words):
        lines = [line for line in done.stderr.splitlines() if line.strip()]
        self.assertNotEqual(done.returncode, 0, f"scripts/package did not stop:\n{done.stdout}")
        self.assertNotIn("Traceback", done.stdout + done.stderr)
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(words, lines[0])


class FinalizeCommand(SigningTest):
    """authenticode.py finalize NAME FILE, as makensis runs it for a setup program and its
    uninstaller."""

    NAME = "Kelmira-1.1.0-x64-setup.exe"

    def test_it_signs_attaches_or_leaves_the_file_as_the_environment_says(self):
        unsigned = self.unsigned("WndKelmira.exe")
        untouched = self.file("setup.exe", unsigned)
        done = self.finalize(self.NAME, untouched, self.plain)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        self.assert_same(untouched.read_bytes(), unsigned, untouched)

        signatures = self.folder / "finalized"
        signed = self.file("setup.exe", unsigned)
        done = self.finalize(self.NAME, signed,
                             {**self.signing, "KELMIRA_SIGNATURES_OUT": str(signatures)})
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_signed(signed)
        self.assertTrue((signatures / f"{self.NAME}.pem").is_file())

        attached = self.file("setup.exe", unsigned)
        done = self.finalize(self.NAME, attached,
                             {**self.plain, "KELMIRA_SIGNATURES_IN": str(signatures)})
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_same(attached.read_bytes(), signed.read_bytes(), attached)

        changed = bytearray(unsigned)
        changed[len(changed) // 2] ^= 1
        mismatched = self.file("setup.exe", bytes(changed))
        done = self.finalize(self.NAME, mismatched,
                             {**self.plain, "KELMIRA_SIGNATURES_IN": str(signatures)})
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stderr.strip().count("\n"), 0, done.stderr)
        self.assertIn(f"does not match {self.NAME} of this build", done.stderr)
        self.assert_same(mismatched.read_bytes(), bytes(changed), mismatched)
        self.assertEqual(list(mismatched.parent.iterdir()), [mismatched])


if __name__ == "__main__":
    run_tests(SignedRelease, Keys, Refusals, FinalizeCommand)

#!/usr/bin/env python3
"""Authenticode signatures of the release's own images, made and attached with Debian's
osslsigncode (SHA-256); standard library only.

    authenticode.py finalize NAME FILE

signs FILE in place, or attaches its published signature to it, as the environment of the packing
run says (below); with neither, it leaves FILE as it is and ends with 0. On failure it prints one
line that names NAME, leaves FILE as it was and ends with 1. NAME is the file's name in the
signatures folder, the same in every run: release.py names the program and the library
<arch>/<file> (x64/WndKelmira.exe, x86/SubKelmira.dll); a setup program's is its published name
(Kelmira-1.1.0-x64-setup.exe) and its uninstaller's that name with "uninstall" for "setup"
(Kelmira-1.1.0-x64-uninstall.exe), since makensis's !finalize and !uninstfinalize, which run
this command with the file's path for %1, hand the uninstaller over as a temporary file.

The releaser's environment, for signing (the key never enters the repository):
  KELMIRA_CODESIGN_CERT           the code-signing certificate, PEM
  KELMIRA_CODESIGN_CHAIN          the CA certificates of its chain up to the root, PEM: they go
                                  into each signature, and beside the signatures for attaching
  KELMIRA_CODESIGN_KEY            the certificate's private key, a PEM file; with
                                  KELMIRA_CODESIGN_PKCS11_MODULE, the key's PKCS#11 URI
  KELMIRA_CODESIGN_PKCS11_MODULE  the PKCS#11 module of the token that holds the key (optional)
  KELMIRA_CODESIGN_PASSWORD_FILE  a file whose first line is the key's password or the token's
                                  PIN (optional; osslsigncode reads it, -readpass)
  KELMIRA_TIMESTAMP_URL           an RFC 3161 time-stamp server: each signature then carries its
                                  time stamp, which keeps it valid after the certificate expires
  KELMIRA_TIMESTAMP_CHAIN         the CA certificates of the server's chain, PEM (with the URL)

Set by release.py for one packing run, and so for the commands that it starts:
  KELMIRA_SIGNATURES_OUT   signing writes each signature here as NAME.pem, and the two chains
                           as codesign-chain.pem and timestamp-chain.pem
  KELMIRA_SIGNATURES_IN    a published signatures folder: each NAME.pem from it is attached, with
                           no key, and must match FILE

A signature attaches only to the bytes it was made for, and attaching gives the signed file byte
for byte, whichever osslsigncode (bookworm's 2.5 or backports' 2.9) made the signature's PEM
form: so a rebuild of the commit gives the signed release again from the signatures alone.
Signing the same bytes again would not: each signature holds its signing time. Only the PEM form
is published: the raw forms (extract-signature without -pem) of the two versions differ, and
neither reads the other's.

Before it signs, the certificate must verify against its chain, and the key open with the
password and be the certificate's; after each signature, the signed file must verify against the
chain and, where a time stamp was asked for, its time stamp against the server's chain, and the
signature attached to the unsigned file must give the signed file again. Each failure stops the
run with one line that says which.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

# No cache of the module beside it in the source tree.
sys.dont_write_bytecode = True
from release_data import DATA as RELEASE_DATA

ROOT = Path(__file__).resolve().parent.parent
PROGRAM_NAME = "Kelmira"
SIGNATURES_OUT = "KELMIRA_SIGNATURES_OUT"
SIGNATURES_IN = "KELMIRA_SIGNATURES_IN"
CHAIN_FILE = "codesign-chain.pem"
TIMESTAMP_CHAIN_FILE = "timestamp-chain.pem"
SIGNING_VARIABLES = ("KELMIRA_CODESIGN_CERT", "KELMIRA_CODESIGN_CHAIN", "KELMIRA_CODESIGN_KEY",
                     "KELMIRA_CODESIGN_PKCS11_MODULE", "KELMIRA_CODESIGN_PASSWORD_FILE",
                     "KELMIRA_TIMESTAMP_URL", "KELMIRA_TIMESTAMP_CHAIN")
# OpenSSL's error queue, which osslsigncode prints after its own words.
OPENSSL_ERROR = re.compile(r"^[0-9A-F]+:error:")
# A digest that is not the signature's; "Signature mismatch" closes any failed check.
DIGEST_MISMATCH = re.compile(r"message digest.*MISMATCH")
# The lines of a tool's own that say what went wrong.
TELLING = re.compile(r"error|fail|unable|could not|cannot|expired|wrong|not found|no such", re.I)


def fail(message):
    sys.exit(f"authenticode: {message}")


def run(tool, arguments, what):
    """Runs osslsigncode or openssl without a terminal to ask on; returns what it printed. When
    it fails, ends with one line: `what` failed, and the tool's reason."""
    try:
        done = subprocess.run([tool, *map(str, arguments)], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)
    except FileNotFoundError:
        fail(f"{tool} is not installed (scripts/install-deps installs it)")
    said = done.stdout + done.stderr
    if done.returncode != 0:
        fail(f"{what}: {reason(said)}")
    return said


def reason(said):
    """A tool's own words on why it failed, in one line."""
    if DIGEST_MISMATCH.search(said):
        return "the file's digest is not the one that the signature signs"
    lines = [line.strip() for line in said.splitlines()]
    words = [line for line in lines if line and line not in ("Failed", "Signature mismatch")
             and not OPENSSL_ERROR.match(line) and TELLING.search(line)]
    # The first are the cause; what follows, its consequences.
    return "; ".join(list(dict.fromkeys(words))[:2]) or (lines[-1] if lines else "no reason given")


def named_file(variable, required_because=None):
    """The file that the environment variable names; None where it is unset, unless
    `required_because` says why it must be set."""
    value = os.environ.get(variable, "")
    if not value:
        if required_because:
            fail(f"{variable} names no file, and {required_because}")
        return None
    if not Path(value).is_file():
        fail(f"{variable} names {value}, which is no file")
    if not os.access(value, os.R_OK):
        fail(f"{variable} names {value}, which this user cannot read")
    return Path(value)


def home():
    """The project's home address from the release data, which each signature names."""
    return RELEASE_DATA["home"]


def signature_path(folder, name):
    if Path(name).is_absolute() or ".." in Path(name).parts:
        fail(f"{name} is no name inside a signatures folder")
    return Path(folder) / f"{name}.pem"


@dataclass(frozen=True)
class Signing:
    """The releaser's certificate, chain, key and time-stamp server."""

    certificate: Path
    chain: Path
    key: str
    pkcs11_module: str
    password_file: Path
    timestamp_url: str
    timestamp_chain: Path
    output: Path

    @classmethod
    def from_environment(cls):
        certificate = named_file("KELMIRA_CODESIGN_CERT")
        chain = named_file("KELMIRA_CODESIGN_CHAIN", "attaching the signatures needs the CA "
                           "certificates of the certificate's chain")
        module = os.environ.get("KELMIRA_CODESIGN_PKCS11_MODULE", "")
        if module:
            if not Path(module).is_file():
                fail(f"KELMIRA_CODESIGN_PKCS11_MODULE names {module}, which is no file")
            key = os.environ.get("KELMIRA_CODESIGN_KEY", "")
            if not key:
                fail("KELMIRA_CODESIGN_KEY names no key: with KELMIRA_CODESIGN_PKCS11_MODULE, it "
                     "is the key's PKCS#11 URI")
        else:
            key = str(named_file("KELMIRA_CODESIGN_KEY", "signing needs the certificate's key"))
        password_file = named_file("KELMIRA_CODESIGN_PASSWORD_FILE")
        url = os.environ.get("KELMIRA_TIMESTAMP_URL", "")
        timestamp_chain = named_file(
            "KELMIRA_TIMESTAMP_CHAIN", "attaching time-stamped signatures needs the CA "
            "certificates of the time-stamp server's chain") if url else None
        output = os.environ.get(SIGNATURES_OUT, "")
        if not output:
            fail(f"{SIGNATURES_OUT} names no folder for the signatures (release.py sets it)")
        signing = cls(certificate, chain, key, module, password_file, url, timestamp_chain,
                      Path(output))
        signing.check()
        return signing

    def check(self):
        """Stops with one line where the certificate, its chain or the key will not do, before
        osslsigncode meets them (it would ask for a password on the terminal)."""
        run("openssl", ["verify", "-CAfile", self.chain, self.certificate],
            f"the certificate {self.certificate} does not verify against the chain {self.chain} "
            "(KELMIRA_CODESIGN_CHAIN)")
        if self.timestamp_chain:
            run("openssl", ["x509", "-noout", "-in", self.timestamp_chain],
                f"KELMIRA_TIMESTAMP_CHAIN, {self.timestamp_chain}, holds no PEM certificate")
        if self.pkcs11_module:
            return  # the token checks its PIN when osslsigncode signs
        certified = run("openssl", ["x509", "-noout", "-pubkey", "-in", self.certificate],
                        f"KELMIRA_CODESIGN_CERT, {self.certificate}, holds no PEM certificate")
        password = f"file:{self.password_file}" if self.password_file else "pass:"
        held = run("openssl", ["pkey", "-pubout", "-in", self.key, "-passin", password],
                   f"the key {self.key} (KELMIRA_CODESIGN_KEY) cannot be read: no private key, "
                   "or not the password of KELMIRA_CODESIGN_PASSWORD_FILE "
                   f"({self.password_file or 'unset'})")
        if certified != held:
            fail(f"the key {self.key} (KELMIRA_CODESIGN_KEY) is not the key of the certificate "
                 f"{self.certificate} (KELMIRA_CODESIGN_CERT)")

    def sign(self, name, path):
        """Signs the file at `path` in place; writes its signature as NAME.pem."""
        arguments = ["sign", "-h", "sha256", "-n", PROGRAM_NAME, "-i", home(),
                     "-certs", self.certificate, "-ac", self.chain]
        if self.pkcs11_module:
            arguments += ["-pkcs11module", self.pkcs11_module]
        arguments += ["-key", self.key]
        if self.password_file:
            arguments += ["-readpass", self.password_file]
        if self.timestamp_url:
            arguments += ["-ts", self.timestamp_url]
        with tempfile.TemporaryDirectory() as work:
            signed, signature = Path(work) / "signed", Path(work) / "signature.pem"
            run("osslsigncode", [*arguments, "-in", path, "-out", signed], f"signing {name} failed")
            run("osslsigncode", ["extract-signature", "-pem", "-in", signed, "-out", signature],
                f"extracting the signature of {name} failed")
            self.verify(name, signed)
            # What a rebuild does with the published signature gives these bytes again.
            if attached(signature, path, self.chain, self.timestamp_chain,
                        f"the signature of {name} does not attach to the unsigned file") != \
                    signed.read_bytes():
                fail(f"the signature of {name}, attached to the unsigned file, does not give the "
                     "signed file")
            target = signature_path(self.output, name)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(self.chain, self.output / CHAIN_FILE)
            if self.timestamp_chain:
                shutil.copyfile(self.timestamp_chain, self.output / TIMESTAMP_CHAIN_FILE)
            shutil.copyfile(signature, target)
            Path(path).write_bytes(signed.read_bytes())
        stamped = f", time-stamped by {self.timestamp_url}" if self.timestamp_url else ""
        print(f"Authenticode: signed {name}{stamped}")

    def verify(self, name, signed):
        """The signature checks against the chain, and so does its time stamp where one was
        asked for: osslsigncode ends with 0 when only the time stamp fails."""
        arguments = ["verify", "-CAfile", self.chain]
        if self.timestamp_chain:
            arguments += ["-TSA-CAfile", self.timestamp_chain]
        said = run("osslsigncode", [*arguments, "-in", signed],
                   f"the signature of {name} does not verify against KELMIRA_CODESIGN_CHAIN")
        if self.timestamp_url and \
                "Timestamp Server Signature verification: ok" not in said.splitlines():
            fail(f"the signature of {name} carries no time stamp of {self.timestamp_url} that "
                 "verifies against KELMIRA_TIMESTAMP_CHAIN")


def attached(signature, path, chain, timestamp_chain, failure):
    """The bytes of the file at `path` with the signature at `signature` attached. osslsigncode
    checks the signature against the chain and the file's digest; when they fail it still writes
    its output, which is thrown away here, and the run ends with `failure` and the reason."""
    arguments = ["attach-signature", "-sigin", signature, "-CAfile", chain]
    if timestamp_chain:
        arguments += ["-TSA-CAfile", timestamp_chain]
    with tempfile.TemporaryDirectory() as work:
        output = Path(work) / "attached"
        run("osslsigncode", [*arguments, "-in", path, "-out", output], failure)
        return output.read_bytes()


@dataclass(frozen=True)
class Attaching:
    """A published signatures folder, whose signatures are attached with no key."""

    folder: Path

    @classmethod
    def from_environment(cls):
        folder = Path(os.environ[SIGNATURES_IN])
        if not (folder / CHAIN_FILE).is_file():
            fail(f"{folder} holds no {CHAIN_FILE}, so it is no signatures folder of "
                 "scripts/package")
        return cls(folder)

    def attach(self, name, path):
        signature = signature_path(self.folder, name)
        if not signature.is_file():
            fail(f"{self.folder} holds no signature of {name} ({signature.name})")
        timestamp_chain = self.folder / TIMESTAMP_CHAIN_FILE
        data = attached(signature, path, self.folder / CHAIN_FILE,
                        timestamp_chain if timestamp_chain.is_file() else None,
                        f"the signature {signature.name} does not match {name} of this build")
        Path(path).write_bytes(data)
        print(f"Authenticode: attached the published signature of {name}")


def configuration():
    """What the environment asks for: signing, attaching, or (None) neither."""
    signing = [name for name in SIGNING_VARIABLES if os.environ.get(name)]
    if os.environ.get(SIGNATURES_IN):
        if signing:
            fail(f"signatures are to be attached, and {signing[0]} is set as well: attaching "
                 "needs no certificate or key, and signing makes new signatures")
        return Attaching.from_environment()
    if "KELMIRA_CODESIGN_CERT" in signing:
        return Signing.from_environment()
    if signing:
        fail(f"{signing[0]} is set, but KELMIRA_CODESIGN_CERT names no code-signing certificate")
    return None


def finalize(name, path):
    """Signs the file at `path`, or attaches its signature, as the environment says."""
    how = configuration()
    if isinstance(how, Signing):
        how.sign(name, path)
    elif isinstance(how, Attaching):
        how.attach(name, path)


def begin(output, attach_from):
    """Sets up one packing run: signatures made go into the folder `output`; with
    `attach_from`, a published signatures folder, those are attached instead. Stops with one line
    where the environment will not do; returns what the run does, for its last lines."""
    os.environ.pop(SIGNATURES_IN, None)
    os.environ.pop(SIGNATURES_OUT, None)
    if attach_from:
        folder = Path(attach_from).resolve()
        if not folder.is_dir():
            fail(f"the signatures folder {attach_from} does not exist")
        if folder == output.resolve() or output.resolve() in folder.parents:
            fail(f"the signatures to attach, {attach_from}, are where this run writes "
                 "signatures, which it clears first: copy them elsewhere")
        os.environ[SIGNATURES_IN] = str(folder)
        configuration()
        return (f"Authenticode: attached the published signatures of {attach_from}: the images, "
                "zips and SHA256SUMS are those of the signed release, if it was made from this "
                "commit (compare SHA256SUMS with its)")
    os.environ[SIGNATURES_OUT] = str(output.resolve())
    how = configuration()
    if how is None:
        os.environ.pop(SIGNATURES_OUT)
        return ("The release is not Authenticode-signed: KELMIRA_CODESIGN_CERT names no "
                "code-signing certificate, so the program, the library and the setup programs "
                "carry no signature.")
    stamps = (f"time-stamped by {how.timestamp_url}" if how.timestamp_url
              else "with no time stamp (KELMIRA_TIMESTAMP_URL names no server), so the "
              "signatures lapse when the certificate expires")
    return (f"Authenticode: the program and the library are signed, and the setup programs with "
            f"their uninstallers, {stamps}; their signatures and the CA certificates that "
            f"attaching needs are in {output}: publish it beside the release")


def main(arguments):
    if len(arguments) != 3 or arguments[0] != "finalize":
        fail("usage: authenticode.py finalize NAME FILE")
    _, name, path = arguments
    if not Path(path).is_file():
        fail(f"{path}, the file {name}, does not exist")
    finalize(name, path)


if __name__ == "__main__":
    main(sys.argv[1:])

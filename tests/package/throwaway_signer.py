"""A throwaway code-signing set-up, made with openssl for one test: a CA (root and intermediate),
a code-signing certificate from it that expires after a day, its key under a password, a second
CA that signed nothing here, and an RFC 3161 time-stamp server: `openssl ts -reply` behind a
loopback HTTP server on a free port, answering from a thread of the test's own process.
Standard library only.

    throwaway_signer.py FOLDER

makes the set-up in FOLDER (without the time-stamp server) and prints the environment that
scripts/package signs with, one NAME=VALUE a line.
"""

import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

EXTENSIONS = """\
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[code_signing]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[time_stamping]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = responder
[responder]
serial = {serial}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""
PUBLISHER = "Kelmira test publisher"
PASSWORD = "throwaway code-signing password"


def openssl(*arguments):
    done = subprocess.run(["openssl", *map(str, arguments)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(map(str, arguments))} failed:\n{done.stderr}")
    return done.stdout


def osslsigncode(*arguments):
    """osslsigncode's exit status and all that it printed."""
    done = subprocess.run(["osslsigncode", *map(str, arguments)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def without_signing(environment):
    """The environment with none of the variables that sign or attach."""
    return {name: value for name, value in environment.items()
            if not name.startswith(("KELMIRA_CODESIGN_", "KELMIRA_TIMESTAMP_", "KELMIRA_SIGNING_",
                                    "KELMIRA_SIGNATURES_"))}


class ThrowawaySigner:
    """The set-up in `folder`; with `time_stamps`, the time-stamp server runs until close()."""

    def __init__(self, folder, time_stamps=True):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.config = self.folder / "openssl.cnf"
        self.config.write_text(EXTENSIONS.format(serial=self.folder / "tsa-serial"))
        (self.folder / "tsa-serial").write_text("01\n")
        self.password_file = self.folder / "password"
        self.password_file.write_text(PASSWORD + "\n")
        self.root = self.certificate("root", "Kelmira test root CA", None, "ca", 3650)
        self.intermediate = self.certificate("intermediate", "Kelmira test code-signing CA",
                                             self.root, "ca", 3650)
        self.chain = self.folder / "chain.pem"
        self.chain.write_text(self.intermediate.read_text() + self.root.read_text())
        self.key = self.folder / "codesign.key"
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                "-aes-256-cbc", "-pass", f"file:{self.password_file}", "-out", self.key)
        self.leaf = self.certificate("codesign", PUBLISHER, self.intermediate, "code_signing", 1,
                                     key=self.key)
        self.other_root = self.certificate("other-root", "Another test root CA", None, "ca", 3650)
        self.timestamp_root = self.certificate("tsa-root", "Kelmira test time-stamp root CA",
                                               None, "ca", 3650)
        self.timestamp_signer = self.certificate("tsa", "Kelmira test time-stamp server",
                                                 self.timestamp_root, "time_stamping", 3650)
        self.expiry = ssl.cert_time_to_seconds(
            openssl("x509", "-noout", "-enddate", "-in", self.leaf).strip().split("=", 1)[1])
        self.server = None
        if time_stamps:
            self.server = http.server.HTTPServer(("127.0.0.1", 0), self.responder())
            threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def certificate(self, name, subject, issuer, extensions, days, key=None):
        """Makes the certificate `name`.pem (with its key `name`.key, unless `key` is given),
        signed by `issuer`'s key, or by its own where `issuer` is None."""
        path = self.folder / f"{name}.pem"
        if key is None:
            key = self.folder / f"{name}.key"
            openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-out", key)
        request = self.folder / f"{name}.csr"
        openssl("req", "-new", "-key", key, "-passin", f"file:{self.password_file}", "-subj",
                f"/CN={subject}", "-out", request)
        signer = ["-signkey", key, "-passin", f"file:{self.password_file}"] if issuer is None \
            else ["-CA", issuer, "-CAkey", issuer.with_suffix(".key")]
        openssl("x509", "-req", "-in", request, *signer, "-set_serial",
                str(int.from_bytes(os.urandom(8), "big")), "-days", days, "-sha256",
                "-extfile", self.config, "-extensions", extensions, "-out", path)
        return path

    def responder(self):
        signer = self

        class Responder(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                with tempfile.TemporaryDirectory() as work:
                    query_file, reply_file = Path(work) / "query", Path(work) / "reply"
                    query_file.write_bytes(query)
                    openssl("ts", "-reply", "-config", signer.config, "-queryfile", query_file,
                            "-signer", signer.timestamp_signer, "-inkey",
                            signer.timestamp_signer.with_suffix(".key"), "-out", reply_file)
                    reply = reply_file.read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, format, *arguments):
                pass

        return Responder

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}/"

    def environment(self, time_stamps=True):
        """The variables that scripts/package signs with; time-stamped where `time_stamps` and
        the server runs."""
        variables = {"KELMIRA_CODESIGN_CERT": str(self.leaf),
                     "KELMIRA_CODESIGN_CHAIN": str(self.chain),
                     "KELMIRA_CODESIGN_KEY": str(self.key),
                     "KELMIRA_CODESIGN_PASSWORD_FILE": str(self.password_file)}
        if time_stamps and self.server:
            variables.update(KELMIRA_TIMESTAMP_URL=self.url,
                             KELMIRA_TIMESTAMP_CHAIN=str(self.timestamp_root))
        return variables

    def close(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} FOLDER")
    for name, value in ThrowawaySigner(sys.argv[1], time_stamps=False).environment().items():
        print(f"{name}={value}")

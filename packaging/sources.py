#!/usr/bin/env python3
"""Keeps the corresponding source of the release: the exact Debian source packages of every
bundled and linked runtime, the versions that THIRD-PARTY-NOTICES.txt names.

    sources.py list BUILD_FOLDER...
    sources.py fetch [--archive URL] [--keyring FILE]... OUTPUT_FOLDER BUILD_FOLDER...
    sources.py fetch [--archive URL] [--keyring FILE]... OUTPUT_FOLDER --source NAME=VERSION...

`list` prints the source packages, NAME VERSION a line, as the notices of those builds name them.
`fetch` downloads each one's .dsc and the files that it lists into OUTPUT_FOLDER, from Debian's
snapshot archive, which keeps every version that Debian has published (the current archive drops
old ones), or from a Debian archive laid out as a pool (--archive, such as
http://deb.debian.org/debian or file:///some/mirror). Each file must have the size and SHA-256
that its .dsc states, and each .dsc a signature that dscverify (devscripts) accepts against
Debian's keyrings (debian-keyring), or against the keyrings given with --keyring. Only when every
package passes does anything reach OUTPUT_FOLDER; otherwise it names the first file that failed
and keeps nothing of the run.
"""

import hashlib
import json
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

# No cache of the packing module in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import release  # noqa: E402

SNAPSHOT = "https://snapshot.debian.org"


def fail(message):
    sys.exit(f"sources: {message}")


def sources_of_builds(folders):
    """(name, version) of every Debian source package that the notices of the builds name."""
    found = []
    for folder in folders:
        found += release.Release(release.Build.read(folder)).sources()
    return list(dict.fromkeys(found))


def download(url):
    try:
        with urllib.request.urlopen(url, timeout=300) as answer:
            return answer.read()
    except (urllib.error.URLError, OSError) as error:
        fail(f"cannot fetch {url}: {error}; nothing was kept")


def dsc_name(name, version):
    """The .dsc's file name: the version without its epoch."""
    return f"{name}_{version.split(':', 1)[-1]}.dsc"


class Snapshot:
    """Debian's snapshot archive, through its machine-readable interface: a package version's
    files by name, each fetched by its SHA-1."""

    def __init__(self, base=SNAPSHOT):
        self.base = base.rstrip("/")
        self.hashes = {}

    def file(self, name, version, file):
        if (name, version) not in self.hashes:
            url = (f"{self.base}/mr/package/{urllib.parse.quote(name)}/"
                   f"{urllib.parse.quote(version, safe='')}/srcfiles?fileinfo=1")
            info = json.loads(download(url))
            self.hashes[(name, version)] = {entry["name"]: sha1
                                            for sha1, entries in info["fileinfo"].items()
                                            for entry in entries}
        sha1 = self.hashes[(name, version)].get(file)
        if sha1 is None:
            fail(f"the snapshot archive lists no {file} for {name} {version}; nothing was kept")
        return download(f"{self.base}/file/{sha1}")


class Pool:
    """A Debian archive laid out as a pool: pool/main/<prefix>/<source>/<file>."""

    def __init__(self, base):
        self.base = base.rstrip("/")

    def file(self, name, version, file):
        prefix = name[:4] if name.startswith("lib") else name[0]
        return download(f"{self.base}/pool/main/{prefix}/{name}/{urllib.parse.quote(file)}")


def listed_files(dsc_text):
    """The files that a .dsc lists with their SHA-256 and size: name -> (sha256, size)."""
    match = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", dsc_text, re.M)
    if not match:
        fail("a .dsc lists no Checksums-Sha256; nothing was kept")
    files = {}
    for line in match[1].splitlines():
        sha256, size, name = line.split()
        files[name] = (sha256, int(size))
    return files


def fetch_package(archive, name, version, folder, keyrings):
    """The source package's .dsc and files into `folder`, each checked."""
    dsc = dsc_name(name, version)
    data = archive.file(name, version, dsc)
    (folder / dsc).write_bytes(data)
    for file, (sha256, size) in listed_files(data.decode("utf-8")).items():
        content = archive.file(name, version, file)
        (folder / file).write_bytes(content)
        actual = hashlib.sha256(content).hexdigest()
        if len(content) != size or actual != sha256:
            fail(f"{file} does not match {dsc}: {len(content)} bytes with SHA-256 {actual}, where "
                 f"the .dsc states {size} bytes with SHA-256 {sha256}; nothing was kept")
    command = ["dscverify"]
    if keyrings:
        command.append("--no-default-keyrings")
        for keyring in keyrings:
            command += ["--keyring", str(Path(keyring).resolve())]
    checked = subprocess.run([*command, dsc], cwd=folder, capture_output=True, text=True)
    if checked.returncode != 0:
        said = " ".join((checked.stdout + checked.stderr).split())
        fail(f"dscverify does not accept {dsc}: {said}; nothing was kept")


def fetch(output, packages, archive, keyrings):
    output.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".fetching-", dir=output) as work:
        work = Path(work)
        for name, version in packages:
            print(f"Fetching {name} {version}")
            fetch_package(archive, name, version, work, keyrings)
        # Every package has passed: only now do its files reach the output folder.
        for file in sorted(work.iterdir()):
            shutil.move(str(file), str(output / file.name))
    print(f"Kept in {output}: " + ", ".join(f"{name} {version}" for name, version in packages))


def main(arguments):
    if not arguments or arguments[0] not in ("list", "fetch"):
        fail("usage: sources.py list BUILD_FOLDER... | sources.py fetch [--archive URL] "
             "[--keyring FILE]... OUTPUT_FOLDER (BUILD_FOLDER... | --source NAME=VERSION...)")
    command, rest = arguments[0], arguments[1:]
    if command == "list":
        if not rest:
            fail("usage: sources.py list BUILD_FOLDER...")
        for name, version in sources_of_builds(rest):
            print(name, version)
        return
    archive, keyrings, named = Snapshot(), [], []
    while rest and rest[0].startswith("--"):
        option = rest.pop(0)
        if not rest:
            fail(f"{option} needs a value")
        if option == "--archive":
            archive = Pool(rest.pop(0))
        elif option == "--keyring":
            keyrings.append(rest.pop(0))
        else:
            fail(f"unknown option {option}")
    if len(rest) < 2:
        fail("fetch needs an output folder and build folders or --source NAME=VERSION")
    output, rest = Path(rest[0]), rest[1:]
    if rest[0] == "--source":
        for spec in rest[1:]:
            if spec == "--source":
                continue
            name, _, version = spec.partition("=")
            if not version:
                fail(f"--source takes NAME=VERSION, not {spec}")
            named.append((name, version))
        packages = named
    else:
        packages = sources_of_builds(rest)
    fetch(output, packages, archive, keyrings)


if __name__ == "__main__":
    main(sys.argv[1:])

"""What the release tests in Python share: the release of one build folder, packed by
scripts/package into a folder of their own, read back from its zip; and what dpkg says of the
installed packages. Standard library only."""

import hashlib
import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path


class Packed:
    """scripts/package [OPTIONS] BUILD_FOLDER [OTHER_BUILD_FOLDER...] OUTPUT, and what it wrote
    of the first build."""

    def __init__(self, sources, build, output, environment=None, options=(), others=()):
        self.build = Path(build)
        self.output = Path(output)
        run = subprocess.run([str(Path(sources) / "scripts" / "package"), *map(str, options),
                              str(build), *map(str, others), str(output)],
                             capture_output=True, text=True, env=environment)
        if run.returncode != 0:
            raise AssertionError(f"scripts/package failed:\n{run.stdout}{run.stderr}")
        self.said = run.stdout
        self.manifest = json.loads((self.build / "shipped-files.json").read_text())
        self.top = f"Kelmira-{self.manifest['version']}-{self.manifest['architecture']}"
        self.zip_path = self.output / f"{self.top}.zip"
        self.spdx_path = self.output / f"{self.top}.spdx.json"
        with zipfile.ZipFile(self.zip_path) as archive:
            # The files of the zip by their names inside its top folder; folders left out.
            self.files = {info.filename[len(self.top) + 1:]: archive.read(info)
                          for info in archive.infolist() if not info.is_dir()}

    def text(self, name):
        """A text file of the zip without its byte-order mark, with LF line ends."""
        return self.files[name].decode("utf-8-sig").replace("\r\n", "\n")


def copy_of_build(build, folder, extra_files=(), **manifest_changes):
    """A copy of the build folder's shipped files and shipped-files.json in `folder`, as another
    build would leave it: its library one byte other, `extra_files` (name, bytes) shipped
    besides, the fields `manifest_changes` of shipped-files.json changed. Returns the folder."""
    build, folder = Path(build), Path(folder)
    manifest = json.loads((build / "shipped-files.json").read_text())
    (folder / "bin").mkdir(parents=True)
    for name in manifest["files"]:
        shutil.copy(build / "bin" / name, folder / "bin")
    library = folder / "bin" / "SubKelmira.dll"
    data = bytearray(library.read_bytes())
    data[-1] ^= 1
    library.write_bytes(data)
    for name, data in extra_files:
        (folder / "bin" / name).write_bytes(data)
    manifest.update(manifest_changes)
    manifest["files"] = manifest["files"] + [name for name, _ in extra_files]
    (folder / "shipped-files.json").write_text(json.dumps(manifest))
    return folder


def dpkg_query(*arguments):
    return subprocess.run(["dpkg-query", *arguments], check=True, capture_output=True,
                          text=True).stdout


def package_of(path):
    """The name of the installed package that holds the file at `path`."""
    return dpkg_query("-S", str(Path(path).resolve())).split(": ", 1)[0]


def field(package, name):
    """A field of an installed package as dpkg-query shows it, e.g. Version, source:Version."""
    return dpkg_query("-W", f"-f=${{{name}}}", package)


def sources_of(package):
    """(name, version) of an installed package's own source package, then of those that its
    Built-Using field names."""
    sources = [(field(package, "source:Package"), field(package, "source:Version"))]
    for used in filter(None, (part.strip() for part in field(package, "Built-Using").split(","))):
        name, version = re.fullmatch(r"(\S+) \(= (\S+)\)", used).groups()
        sources.append((name, version))
    return sources


def difference(one, other):
    """Where two files' bytes first differ, for a failure's message."""
    at = next((i for i, (a, b) in enumerate(zip(one, other)) if a != b), min(len(one), len(other)))
    return f"they differ first at byte {at:#x} (lengths {len(one)} and {len(other)})"


def sha(kind, data):
    return hashlib.new(kind, data).hexdigest()


def run_tests(*test_cases, more=()):
    """Runs the `test_cases` with `build` and `sources` from the command line, and after them the
    values of the attributes that `more` names: test.py BUILD_FOLDER SOURCE_FOLDER [MORE...]."""
    if len(sys.argv) != 3 + len(more):
        sys.exit(f"usage: {sys.argv[0]} BUILD_FOLDER SOURCE_FOLDER {' '.join(more).upper()}")
    suite = unittest.TestSuite()
    for test_case in test_cases:
        test_case.build, test_case.sources = Path(sys.argv[1]), Path(sys.argv[2])
        for name, value in zip(more, sys.argv[3:]):
            setattr(test_case, name, value)
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(test_case))
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


class ReleaseTest(unittest.TestCase):
    """A test case with the build folder packed once, in a temporary folder of its own."""

    build = sources = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.packed = Packed(cls.sources, cls.build, Path(cls.work.name) / "dist")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()


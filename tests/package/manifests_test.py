#!/usr/bin/env python3
"""The release's winget manifest set and Scoop manifest, read as the package managers read them,
for a release of two architectures: this build, and a copy of it as the other architecture's
build with a library of other bytes, packed together. Each manifest validates against its
schema, carried unchanged in schemas/ (JSON Schema, with Debian's python3-jsonschema; the winget
files are YAML, read with python3-yaml). Every address is the release data's published address
of a file of the release folder, whose SHA-256 the manifest gives and, for a zip, whose one top
folder it names; Scoop's later versions follow the same layout and find their hashes in
SHA256SUMS; the descriptions, publisher, home and licences are those of the release data and the
SPDX documents. The READMEs give the commands that install from them.

    manifests_test.py BUILD_FOLDER SOURCE_FOLDER

Runs with Debian's own Python, for which Debian installs those modules.
"""

import hashlib
import json
import re
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

try:
    import jsonschema
    import yaml
except ImportError as error:
    sys.exit(f"{error}: this test needs Debian's python3-jsonschema and python3-yaml, for "
             f"Debian's own Python (/usr/bin/python3), not {sys.executable}")

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import Packed, copy_of_build, run_tests

SCHEMAS = Path(__file__).resolve().parent / "schemas"
WINGET_ARCHITECTURES = {"x64": "x64", "x86": "x86"}
SCOOP_ARCHITECTURES = {"x64": "64bit", "x86": "32bit"}


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def validate(document, schema_path):
    schema = json.loads(schema_path.read_text(encoding="utf-8"))
    validator = jsonschema.validators.validator_for(schema)(
        schema, format_checker=jsonschema.FormatChecker())
    errors = [f"{'/'.join(map(str, error.absolute_path))}: {error.message}"
              for error in validator.iter_errors(document)]
    return errors


class Manifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        work = Path(cls.work.name)
        manifest = json.loads((cls.build / "shipped-files.json").read_text())
        other = "x86" if manifest["architecture"] == "x64" else "x64"
        twin = copy_of_build(cls.build, work / f"build-{other}", architecture=other)
        cls.packed = Packed(cls.sources, cls.build, work / "dist", others=[twin])
        cls.dist = cls.packed.output
        cls.version = manifest["version"]
        cls.architectures = [manifest["architecture"], other]
        cls.data = json.loads((cls.sources / "packaging" / "release.json").read_text())
        cls.winget = {}
        for path in sorted((cls.dist / "winget").iterdir()):
            cls.winget[path.name] = yaml.safe_load(path.read_text(encoding="utf-8"))
        cls.scoop_files = sorted((cls.dist / "scoop").iterdir())
        cls.scoop = json.loads(cls.scoop_files[0].read_text(encoding="utf-8"))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def published(self, file, version=None):
        return self.data["published"].format(home=self.data["home"],
                                             version=version or self.version, file=file)

    def file_at(self, address):
        """The release folder's file that `address` publishes, checked to be the published
        address of that file."""
        name = address.rsplit("/", 1)[-1]
        self.assertEqual(address, self.published(name))
        path = self.dist / name
        self.assertTrue(path.is_file(), f"{address} names no file of the release: {name}")
        return path

    def winget_of_type(self, manifest_type):
        return {name: manifest for name, manifest in self.winget.items()
                if manifest["ManifestType"] == manifest_type}

    def licence_in_document(self, architecture, file_name):
        document = json.loads((self.dist / f"Kelmira-{self.version}-{architecture}.spdx.json")
                              .read_text())
        return next(p["licenseConcluded"] for p in document["packages"]
                    if p.get("packageFileName") == file_name)

    def test_each_winget_manifest_validates_against_its_schema(self):
        self.assertEqual(sorted(m["ManifestType"] for m in self.winget.values()),
                         ["defaultLocale", "installer", "locale", "version"])
        for name, manifest in self.winget.items():
            with self.subTest(manifest=name):
                self.assertEqual(manifest["ManifestVersion"], "1.12.0")
                schema = SCHEMAS / "winget-1.12.0" / \
                    f"manifest.{manifest['ManifestType']}.1.12.0.json"
                self.assertEqual(validate(manifest, schema), [])
                self.assertEqual((manifest["PackageIdentifier"], manifest["PackageVersion"]),
                                 (self.data["package_identifier"], self.version))
                self.assertTrue(name.startswith(self.data["package_identifier"] + "."), name)
        version, = self.winget_of_type("version").values()
        default, = self.winget_of_type("defaultLocale").values()
        self.assertEqual(version["DefaultLocale"], default["PackageLocale"])

    def test_winget_installers_are_the_setup_programs_at_their_published_addresses(self):
        installer, = self.winget_of_type("installer").values()
        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("nullsoft", "user"))
        by_architecture = {entry["Architecture"]: entry for entry in installer["Installers"]}
        self.assertEqual(sorted(by_architecture),
                         sorted(WINGET_ARCHITECTURES[a] for a in self.architectures))
        for architecture in self.architectures:
            with self.subTest(architecture=architecture):
                entry = by_architecture[WINGET_ARCHITECTURES[architecture]]
                setup = self.file_at(entry["InstallerUrl"])
                self.assertEqual(setup.name, f"Kelmira-{self.version}-{architecture}-setup.exe")
                self.assertEqual(entry["InstallerSha256"].lower(), sha256(setup))

    def test_winget_locales_state_the_release_data_and_the_setup_programs_licence(self):
        default, = self.winget_of_type("defaultLocale").values()
        locale, = self.winget_of_type("locale").values()
        self.assertEqual((default["PackageLocale"], default["ShortDescription"]),
                         ("en-US", self.data["description"]["en"]))
        self.assertEqual((locale["PackageLocale"], locale["ShortDescription"]),
                         ("ja-JP", self.data["description"]["ja"]))
        self.assertEqual((default["Publisher"], default["PublisherUrl"], default["PackageUrl"]),
                         (self.data["publisher"], self.data["home"], self.data["home"]))
        for architecture in self.architectures:
            setup = f"Kelmira-{self.version}-{architecture}-setup.exe"
            self.assertEqual(default["License"], self.licence_in_document(architecture, setup))

    def test_the_scoop_manifest_validates_against_its_schema(self):
        self.assertEqual([path.name for path in self.scoop_files], ["kelmira.json"])
        self.assertEqual(validate(self.scoop, SCHEMAS / "scoop" / "schema.json"), [])
        self.assertEqual((self.scoop["version"], self.scoop["homepage"],
                          self.scoop["description"]),
                         (self.version, self.data["home"], self.data["description"]["en"]))

    def test_scoop_architectures_unpack_the_zips_at_their_published_addresses(self):
        self.assertEqual(sorted(self.scoop["architecture"]),
                         sorted(SCOOP_ARCHITECTURES[a] for a in self.architectures))
        for architecture in self.architectures:
            with self.subTest(architecture=architecture):
                entry = self.scoop["architecture"][SCOOP_ARCHITECTURES[architecture]]
                zip_path = self.file_at(entry["url"])
                self.assertEqual(zip_path.name, f"Kelmira-{self.version}-{architecture}.zip")
                self.assertEqual(entry["hash"], sha256(zip_path))
                with zipfile.ZipFile(zip_path) as archive:
                    tops = {name.split("/", 1)[0] for name in archive.namelist()}
                self.assertEqual([entry["extract_dir"]], sorted(tops))
                # Scoop's own form of the licence: a comma between the licences of different
                # files, a pipe between licences to choose from.
                expression = self.licence_in_document(architecture, zip_path.name)
                self.assertEqual(self.scoop["license"].replace(",", " AND ").replace("|", " OR "),
                                 re.sub(r"\(([^()]*)\)", r"\1", expression))

    def test_the_scoop_shortcut_starts_the_program_with_the_window_title(self):
        title = re.search(r'kMainWindowTitle\[\] = L"([^"]*)"', (
            self.sources / "shell" / "program_texts.h").read_text(encoding="utf-8"))[1]
        self.assertEqual(self.scoop["shortcuts"], [["WndKelmira.exe", title]])
        for architecture in self.architectures:
            top = self.scoop["architecture"][SCOOP_ARCHITECTURES[architecture]]["extract_dir"]
            with zipfile.ZipFile(self.dist / f"Kelmira-{self.version}-{architecture}.zip") as z:
                self.assertIn(f"{top}/WndKelmira.exe", z.namelist())

    def test_the_readmes_give_the_commands_that_install_from_the_manifests(self):
        commands = [f"winget install {self.data['package_identifier']}",
                    f"scoop install {self.scoop_files[0].stem}"]
        for readme in (self.sources / "README.md", self.sources / "packaging" / "README.txt"):
            text = re.sub(r"\s+", " ", readme.read_text(encoding="utf-8"))
            for command in commands:
                with self.subTest(readme=readme.name, command=command):
                    self.assertIn(command, text)

    def test_scoop_finds_a_later_version_and_its_hashes_in_the_published_layout(self):
        later = "9.8.7"
        page = "".join(f'<a href="{self.published(f"Kelmira-{later}-{a}.zip", later)}">'
                       for a in self.architectures)
        checkver = self.scoop["checkver"]
        self.assertEqual(checkver["url"], self.data["home"])
        self.assertEqual(re.search(checkver["regex"], page)[1], later)
        autoupdate = self.scoop["autoupdate"]
        sums = (self.dist / "SHA256SUMS").read_text()
        for architecture in self.architectures:
            with self.subTest(architecture=architecture):
                entry = autoupdate["architecture"][SCOOP_ARCHITECTURES[architecture]]
                current = self.scoop["architecture"][SCOOP_ARCHITECTURES[architecture]]
                # Scoop writes the version in place of $version.
                self.assertEqual(entry["url"].replace("$version", self.version), current["url"])
                self.assertEqual(entry["extract_dir"].replace("$version", self.version),
                                 current["extract_dir"])
                self.assertEqual(entry["url"].replace("$version", later),
                                 self.published(f"Kelmira-{later}-{architecture}.zip", later))
                # And reads the hash from the file at the hash's address, with its regular
                # expression in which $sha256 stands for a hash and $basename for the file name.
                url = current["url"]
                base_url, basename = url.rsplit("/", 1)
                hash_url = autoupdate["hash"]["url"].replace("$baseurl", base_url)
                self.assertEqual(self.file_at(hash_url).name, "SHA256SUMS")
                pattern = autoupdate["hash"]["regex"].replace(
                    "$sha256", "([a-fA-F0-9]{64})").replace("$basename", re.escape(basename))
                self.assertEqual(re.search(pattern, sums)[1], current["hash"])


if __name__ == "__main__":
    run_tests(Manifests)

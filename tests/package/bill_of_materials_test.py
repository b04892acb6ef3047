#!/usr/bin/env python3
"""The SPDX 2.3 document of the release zip, read back against the zip it describes and against
the rules of SPDX 2.3 that its JSON schema cannot check (spdx_schema_test.py applies the schema):
it describes the project's package, which holds every file of the zip and nothing else, each
with its SHA-1 and SHA-256; each Debian package in it has the version that dpkg reports and its
source packages theirs; each bundled DLL is generated from the package that dpkg says it comes
from; a package whose files are not analysed contains no file (SPDX 2.3, 7.8.1); every SPDX
identifier is unique, every LicenseRef that an expression uses is defined, and every
relationship joins elements of the document, once. Its time is the commit's, and its namespace
is its own: packed again, the same document; packed from a build whose library differs by one
byte, another one.

    bill_of_materials_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import json
import os
import re
import subprocess
import sys
from pathlib import Path

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import (Packed, ReleaseTest, copy_of_build, field, package_of, run_tests, sha,
                            sources_of)


class BillOfMaterials(ReleaseTest):
    def setUp(self):
        self.document = json.loads(self.packed.spdx_path.read_text())
        self.elements = {element["SPDXID"]: element
                         for element in self.document["packages"] + self.document["files"]}
        self.project = next(p for p in self.document["packages"] if p["name"] == "Kelmira")

    def related(self, element, relationship):
        return [r["relatedSpdxElement"] for r in self.document["relationships"]
                if r["spdxElementId"] == element and r["relationshipType"] == relationship]

    def test_describes_the_project_at_the_commits_time(self):
        document = self.document
        self.assertEqual(document["spdxVersion"], "SPDX-2.3")
        self.assertEqual(document["dataLicense"], "CC0-1.0")
        # The zip's package, and its setup program's (setup_files_test.py reads that one).
        self.assertEqual(sorted(self.elements[element]["packageFileName"] for element in
                                self.related("SPDXRef-DOCUMENT", "DESCRIBES")),
                         sorted([self.packed.zip_path.name, f"{self.packed.top}-setup.exe"]))
        self.assertEqual(self.project["versionInfo"], self.packed.manifest["version"])
        self.assertEqual(self.project["packageFileName"], self.packed.zip_path.name)
        zip_sha256 = sha("sha256", self.packed.zip_path.read_bytes())
        self.assertEqual(self.project["checksums"],
                         [{"algorithm": "SHA256", "checksumValue": zip_sha256}])
        commit_time = subprocess.run(["git", "-C", str(self.sources), "log", "-1",
                                      "--format=%cd", "--date=format-local:%Y-%m-%dT%H:%M:%SZ"],
                                     capture_output=True, text=True,
                                     env={**os.environ, "TZ": "UTC"})
        if commit_time.returncode == 0:
            self.assertEqual(document["creationInfo"]["created"], commit_time.stdout.strip())

    def test_lists_every_file_of_the_zip_with_its_hashes_and_nothing_else(self):
        top = f"./{self.packed.top}/"
        listed = {}
        for element in self.document["files"]:
            self.assertTrue(element["fileName"].startswith(top), element["fileName"])
            listed[element["fileName"][len(top):]] = element
        self.assertEqual(sorted(listed), sorted(self.packed.files))
        contained = self.related(self.project["SPDXID"], "CONTAINS")
        self.assertEqual(sorted(contained), sorted(e["SPDXID"] for e in listed.values()))
        for name, data in self.packed.files.items():
            with self.subTest(file=name):
                checksums = {c["algorithm"]: c["checksumValue"] for c in listed[name]["checksums"]}
                self.assertEqual(checksums, {"SHA1": sha("sha1", data),
                                             "SHA256": sha("sha256", data)})
        # SPDX's verification code: the SHA-1 of the files' SHA-1s, sorted and joined.
        code = sha("sha1", "".join(sorted(sha("sha1", d) for d in self.packed.files.values()))
                   .encode())
        self.assertEqual(self.project["packageVerificationCode"],
                         {"packageVerificationCodeValue": code})

    def test_each_debian_package_has_dpkgs_version_and_each_dll_is_generated_from_its_own(self):
        debian = [p for p in self.document["packages"]
                  if p.get("supplier") == "Organization: Debian"]
        self.assertTrue(debian)
        for package in debian:
            with self.subTest(package=package["name"]):
                if package.get("primaryPackagePurpose") == "SOURCE":
                    continue
                self.assertEqual(package["versionInfo"], field(package["name"], "Version"))
                sources = [(self.elements[s]["name"], self.elements[s]["versionInfo"])
                           for s in self.related(package["SPDXID"], "GENERATED_FROM")]
                for source in sources_of(package["name"]):
                    self.assertIn(source, sources)
                self.assertTrue(package["licenseConcluded"])
        for dll, path in self.packed.manifest["runtime"].items():
            with self.subTest(dll=dll):
                owner = next(p for p in debian if p["name"] == package_of(path))
                element = next(f for f in self.document["files"]
                               if f["fileName"] == f"./{self.packed.top}/{dll}")
                self.assertEqual(self.related(element["SPDXID"], "GENERATED_FROM"),
                                 [owner["SPDXID"]])
                self.assertIn(self.project["SPDXID"],
                              self.related(owner["SPDXID"], "RUNTIME_DEPENDENCY_OF"))

    def test_no_package_whose_files_are_not_analysed_contains_a_file(self):
        unanalysed = {p["SPDXID"] for p in self.document["packages"] if not p["filesAnalyzed"]}
        self.assertTrue(unanalysed)
        for relationship in self.document["relationships"]:
            kind = relationship["relationshipType"]
            with self.subTest(relationship=relationship):
                rule = "a package whose files are not analysed contains a file (SPDX 2.3, 7.8.1)"
                if kind == "CONTAINS":
                    self.assertFalse(relationship["spdxElementId"] in unanalysed, rule)
                if kind == "CONTAINED_BY":
                    self.assertFalse(relationship["relatedSpdxElement"] in unanalysed, rule)

    def test_every_spdx_identifier_is_unique_and_every_licence_ref_defined(self):
        identifiers = [e["SPDXID"] for e in self.document["packages"] + self.document["files"]]
        identifiers.append(self.document["SPDXID"])
        self.assertEqual(sorted(set(identifiers)), sorted(identifiers))
        defined = [info["licenseId"] for info in self.document["hasExtractedLicensingInfos"]]
        self.assertEqual(sorted(set(defined)), sorted(defined))
        used = set()
        for element in self.document["packages"] + self.document["files"]:
            for key in ("licenseConcluded", "licenseDeclared"):
                used |= set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", element.get(key, "")))
        self.assertTrue(used)
        self.assertEqual(sorted(used), sorted(defined))
        for info in self.document["hasExtractedLicensingInfos"]:
            self.assertTrue(info["extractedText"].strip(), info["licenseId"])

    def test_every_relationship_joins_elements_of_the_document(self):
        seen = set()
        for relationship in self.document["relationships"]:
            for end in (relationship["spdxElementId"], relationship["relatedSpdxElement"]):
                self.assertTrue(end == "SPDXRef-DOCUMENT" or end in self.elements, end)
            key = (relationship["spdxElementId"], relationship["relationshipType"],
                   relationship["relatedSpdxElement"])
            self.assertNotIn(key, seen, "a relationship stated twice")
            seen.add(key)

    def test_packed_again_the_same_and_from_other_bytes_another_namespace(self):
        work = Path(self.work.name)
        again = Packed(self.sources, self.build, work / "again")
        self.assertEqual(again.spdx_path.read_bytes(), self.packed.spdx_path.read_bytes())
        changed = copy_of_build(self.build, work / "changed-build")
        other = json.loads(Packed(self.sources, changed, work / "other").spdx_path.read_text())
        namespace = self.document["documentNamespace"]
        self.assertNotEqual(other["documentNamespace"], namespace)
        self.assertIn(self.packed.top, namespace)
        self.assertNotIn("#", namespace)


if __name__ == "__main__":
    run_tests(BillOfMaterials)

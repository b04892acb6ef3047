#!/usr/bin/env python3
"""Each consumer of the release data (packaging/release.json) against the data, in the release
that a build gives: the copyright line of LICENSE names the publisher; both images' version
information carries the publisher as CompanyName and LICENSE's copyright line as LegalCopyright;
README.txt says where the public key is published (the home address, in both languages); the
SPDX document names the publisher among its creators and as the project's supplier, and gives
the zip's published address and the home; the notices give the published address of the
sources.

    release_data_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import json
import re
import sys

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import ReleaseTest, run_tests


def version_text(image, name):
    """The value of the text `name` in an image's version information: the UTF-16 key, then, at
    the next four-byte boundary of the resource, the value up to its zero."""
    key = (name + "\0").encode("utf-16-le")
    at = image.find(key)
    if at < 0:
        return None
    # The key follows the node's three WORDs, so the node starts 6 bytes before it; the value
    # starts at the next multiple of 4 from the node's start.
    node = at - 6
    value = node + ((6 + len(key) + 3) & ~3)
    end = value
    while image[end:end + 2] != b"\0\0":
        end += 2
    return image[value:end].decode("utf-16-le")


class ReleaseData(ReleaseTest):
    def setUp(self):
        self.data = json.loads((self.sources / "packaging" / "release.json").read_text())
        licence = (self.sources / "LICENSE").read_text()
        self.copyright = next(line for line in licence.split("\n")
                              if line.startswith("Copyright"))
        self.version = self.packed.manifest["version"]

    def published(self, file):
        return self.data["published"].format(home=self.data["home"], version=self.version,
                                             file=file)

    def test_the_data_holds_what_the_release_needs(self):
        for key in ("publisher", "home", "published", "package_identifier"):
            self.assertTrue(self.data[key], key)
        self.assertEqual(sorted(self.data["description"]), ["en", "ja"])
        self.assertTrue(self.data["home"].startswith("https://") and
                        self.data["home"].endswith("/"), self.data["home"])
        self.assertIn("{file}", self.data["published"])

    def test_licenses_copyright_line_names_the_publisher(self):
        self.assertRegex(self.copyright, r"^Copyright \(c\) \d{4}(-\d{4})? (.+)$")
        self.assertEqual(re.sub(r"^Copyright \(c\) [\d-]+ ", "", self.copyright),
                         self.data["publisher"])

    def test_the_images_version_information_names_the_publisher(self):
        for image in self.packed.manifest["files"][:2]:
            with self.subTest(image=image):
                data = self.packed.files[image]
                self.assertEqual(version_text(data, "ProductName"), "Kelmira",
                                 "the reading of the version information is wrong")
                self.assertEqual(version_text(data, "CompanyName"), self.data["publisher"])
                self.assertEqual(version_text(data, "LegalCopyright"), self.copyright)

    def test_readme_says_where_the_public_key_is_published(self):
        readme = self.packed.text("README.txt")
        self.assertNotIn("@HOME@", readme)
        japanese, english = readme.split("\n\n\nKelmira: a viewer", 1)
        for part in (japanese, english):
            paragraph = next(p for p in part.split("\n\n") if "minisign.pub" in p)
            self.assertIn(self.data["home"], " ".join(paragraph.split()))

    def test_the_spdx_document_names_the_publisher_and_the_addresses(self):
        document = json.loads(self.packed.spdx_path.read_text())
        self.assertIn(f"Organization: {self.data['publisher']}",
                      document["creationInfo"]["creators"])
        self.assertTrue(any(c.startswith("Tool: ") for c in document["creationInfo"]["creators"]))
        project = next(p for p in document["packages"] if p["name"] == "Kelmira")
        self.assertEqual(project["supplier"], f"Organization: {self.data['publisher']}")
        self.assertEqual(project["downloadLocation"], self.published(self.packed.zip_path.name))
        self.assertEqual(project["homepage"], self.data["home"])
        self.assertEqual(project["copyrightText"], self.copyright)

    def test_the_notices_give_the_published_address_of_the_sources(self):
        notices = " ".join(self.packed.text("THIRD-PARTY-NOTICES.txt").split())
        self.assertIn(self.published("sources/"), notices)


if __name__ == "__main__":
    run_tests(ReleaseData)

#!/usr/bin/env python3
"""The SPDX 2.3 document of the release zip against the SPDX 2.3 JSON schema that the repository
carries (schemas/spdx-2.3/), and every licence expression in it parsed as an SPDX expression, its
identifiers those of the SPDX licence list or LicenseRefs that the document defines. Needs
Debian's python3-jsonschema and python3-license-expression (tests/package/CMakeLists.txt finds
an interpreter that has them).

    spdx_schema_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import json
import sys
from pathlib import Path

import jsonschema
import license_expression

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import ReleaseTest, run_tests

SCHEMA = Path(__file__).resolve().parent / "schemas" / "spdx-2.3" / "spdx-schema.json"


def expressions_of(document):
    """(where, expression) of every licence expression in the document."""
    for element in document["packages"] + document["files"]:
        for key in ("licenseConcluded", "licenseDeclared"):
            if key in element:
                yield f"{element['SPDXID']} {key}", element[key]


class SpdxSchema(ReleaseTest):
    def setUp(self):
        self.document = json.loads(self.packed.spdx_path.read_text())

    def test_the_document_is_valid_by_the_spdx_schema(self):
        schema = json.loads(SCHEMA.read_text())
        validator = jsonschema.Draft7Validator(schema)
        errors = [f"{'/'.join(map(str, error.absolute_path))}: {error.message}"
                  for error in validator.iter_errors(self.document)]
        self.assertEqual(errors, [])

    def test_a_document_that_breaks_the_schema_is_refused(self):
        # The check itself: the same document with a field of the wrong type fails.
        broken = json.loads(json.dumps(self.document))
        broken["packages"][0]["filesAnalyzed"] = "yes"
        schema = json.loads(SCHEMA.read_text())
        self.assertTrue(list(jsonschema.Draft7Validator(schema).iter_errors(broken)))

    def test_every_licence_expression_parses_with_known_identifiers(self):
        licensing = license_expression.get_spdx_licensing()
        defined = {info["licenseId"] for info in self.document["hasExtractedLicensingInfos"]}
        checked = 0
        for where, expression in expressions_of(self.document):
            if expression in ("NOASSERTION", "NONE"):
                continue
            with self.subTest(element=where):
                checked += 1
                try:
                    parsed = licensing.validate(expression)
                except license_expression.ExpressionError as error:
                    self.fail(f"{expression} is no SPDX expression: {error}")
                unknown = [symbol for symbol in parsed.invalid_symbols
                           if symbol not in defined]
                self.assertEqual(unknown, [], f"{expression}: {parsed.errors}")
                # Only the LicenseRefs' "unknown key" errors may remain.
                others = [error for error in parsed.errors
                          if not any(ref in error for ref in defined)]
                self.assertEqual(others, [], expression)
        self.assertGreater(checked, 0)


if __name__ == "__main__":
    run_tests(SpdxSchema)

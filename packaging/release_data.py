"""The release data, packaging/release.json: the publisher, the home address, the pattern of
published addresses, the package identifier and the short descriptions, stated there once for
every part of the release that names them (the notices, README.txt, the SPDX documents, the
Authenticode signatures, the setup programs and the manifests; CMake reads it for the images'
version information). Nothing reads it at run time: the tool keeps no settings."""

import json
from pathlib import Path

FILE = Path(__file__).resolve().parent / "release.json"
DATA = json.loads(FILE.read_text(encoding="utf-8"))


def published(version, file):
    """The address at which the release publishes `file` of `version`."""
    return DATA["published"].format(home=DATA["home"], version=version, file=file)

"""The package managers' manifests of a release, written from the release's own files and data:
a winget manifest set (ManifestVersion 1.12.0) in winget/, whose installers are the setup
programs, and a Scoop manifest, scoop/<name>.json, which unpacks the zips. Each file's name,
hash and top folder is read from the release folder, the licence expressions from the SPDX
documents there, the rest from packaging/release.json; every address is the release data's
published address of the file.
"""

import hashlib
import json
import re
import sys
import zipfile
from pathlib import Path

from release_data import published

MANIFEST_VERSION = "1.12.0"
WINGET_ARCHITECTURES = {"x64": "x64", "x86": "x86"}
SCOOP_ARCHITECTURES = {"x64": "64bit", "x86": "32bit"}
# The locales of the release data's descriptions; the first is the default locale.
LOCALES = {"en": "en-US", "ja": "ja-JP"}
WINGET_FOLDER = "winget"
SCOOP_FOLDER = "scoop"
HEADER = "Written by packaging/manifests.py from the release's own files and data."


def fail(message):
    sys.exit(f"release: {message}")


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def top_folder(zip_path):
    """The one folder that the zip holds everything in."""
    with zipfile.ZipFile(zip_path) as archive:
        tops = {name.split("/", 1)[0] for name in archive.namelist()}
    if len(tops) != 1:
        fail(f"{zip_path.name} holds {len(tops)} top folders, not one")
    return tops.pop()


def licence_of(document_path, file_name):
    """The licence that the SPDX document concludes for its package of the file `file_name`."""
    document = json.loads(document_path.read_text(encoding="utf-8"))
    for package in document["packages"]:
        if package.get("packageFileName") == file_name:
            return package["licenseConcluded"]
    fail(f"{document_path.name} has no package of {file_name}")


def scoop_licence(expression):
    """An SPDX expression in Scoop's form: files under different licences separated by commas,
    a choice of licences by a pipe."""
    terms, depth, start = [], 0, 0
    for match in re.finditer(r"\(|\)| AND ", expression):
        if match[0] == "(":
            depth += 1
        elif match[0] == ")":
            depth -= 1
        elif depth == 0:
            terms.append(expression[start:match.start()])
            start = match.end()
    terms.append(expression[start:])
    scoop = []
    for term in terms:
        inner = term[1:-1] if term.startswith("(") and term.endswith(")") else term
        if re.search(r"[()]| AND ", inner):
            fail(f"the licence {term} has no form in a Scoop manifest")
        scoop.append(inner.replace(" OR ", "|"))
    return ",".join(scoop)


def regex_literal(text):
    """`text` as a regular expression that matches it alone, in .NET's syntax as in Python's."""
    return re.sub(r"([\\.^$|?*+()\[\]{}])", r"\\\1", text)


def yaml_lines(value, indent=""):
    """`value` (dicts, lists, texts and numbers) as YAML lines; every text is in double quotes,
    in JSON's form, which YAML reads as it is."""
    lines = []
    for key, item in value.items():
        if isinstance(item, dict):
            lines += [f"{indent}{key}:"] + yaml_lines(item, indent + "  ")
        elif isinstance(item, list):
            lines.append(f"{indent}{key}:")
            for element in item:
                if isinstance(element, dict):
                    first, *rest = yaml_lines(element, indent + "    ")
                    lines += [f"{indent}  - {first.lstrip()}"] + rest
                else:
                    lines.append(f"{indent}  - {json.dumps(element, ensure_ascii=False)}")
        else:
            lines.append(f"{indent}{key}: {json.dumps(item, ensure_ascii=False)}")
    return lines


def write_yaml(path, manifest_type, fields):
    schema = f"https://aka.ms/winget-manifest.{manifest_type}.{MANIFEST_VERSION}.schema.json"
    lines = [f"# {HEADER}", f"# yaml-language-server: $schema={schema}", ""]
    lines += yaml_lines({**fields, "ManifestType": manifest_type,
                         "ManifestVersion": MANIFEST_VERSION})
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


class Release:
    """The files of one version in the release folder: for each architecture its zip, its SPDX
    document and its setup program."""

    def __init__(self, output, name, builds):
        self.output = output
        versions = {build.version for build in builds}
        if len(versions) != 1:
            fail(f"one release holds one version, not {', '.join(sorted(versions))}")
        self.name, self.version = name, versions.pop()
        # In one order, whichever order the builds came in.
        tops = {build.architecture: build.top for build in builds}
        self.architectures = {a: tops[a] for a in WINGET_ARCHITECTURES if a in tops}
        if len(self.architectures) != len(builds):
            fail(f"the builds are not one of each architecture: {sorted(tops)}")

    def zip(self, architecture):
        return self.output / f"{self.architectures[architecture]}.zip"

    def setup(self, architecture):
        return self.output / f"{self.architectures[architecture]}-setup.exe"

    def document(self, architecture):
        return self.output / f"{self.architectures[architecture]}.spdx.json"

    def licence(self, kind):
        """The licence expression of the zips or of the setup programs, which the documents
        give alike for every architecture."""
        licences = {licence_of(self.document(a), getattr(self, kind)(a).name)
                    for a in self.architectures}
        if len(licences) != 1:
            fail(f"the {kind} files of the architectures have different licences: {licences}")
        return licences.pop()


def write_winget(release, data, copyright_line, product_code, exit_running):
    folder = release.output / WINGET_FOLDER
    folder.mkdir(exist_ok=True)
    identifier = data["package_identifier"]
    common = {"PackageIdentifier": identifier, "PackageVersion": release.version}
    default_locale, *other_locales = LOCALES
    files = [folder / f"{identifier}.yaml", folder / f"{identifier}.installer.yaml"]
    write_yaml(files[0], "version", {**common, "DefaultLocale": LOCALES[default_locale]})
    write_yaml(files[1], "installer", {
        **common, "InstallerType": "nullsoft", "Scope": "user", "UpgradeBehavior": "install",
        "ProductCode": product_code,
        "ExpectedReturnCodes": [{"InstallerReturnCode": exit_running,
                                 "ReturnResponse": "packageInUse"}],
        "Installers": [{"Architecture": WINGET_ARCHITECTURES[architecture],
                        "InstallerUrl": published(release.version,
                                                  release.setup(architecture).name),
                        "InstallerSha256": sha256(release.setup(architecture)).upper()}
                       for architecture in release.architectures]})
    for language in LOCALES:
        locale = LOCALES[language]
        path = folder / f"{identifier}.locale.{locale}.yaml"
        fields = {**common, "PackageLocale": locale}
        if language == default_locale:
            fields.update({"Publisher": data["publisher"], "PublisherUrl": data["home"],
                           "PackageName": release.name, "PackageUrl": data["home"],
                           "License": release.licence("setup"), "Copyright": copyright_line})
        fields["ShortDescription"] = data["description"][language]
        write_yaml(path, "defaultLocale" if language == default_locale else "locale", fields)
        files.append(path)
    return files


def write_scoop(release, data, program, shortcut):
    folder = release.output / SCOOP_FOLDER
    folder.mkdir(exist_ok=True)
    version = release.version
    architecture, autoupdate = {}, {}
    for name, top in release.architectures.items():
        zip_path = release.zip(name)
        extract_dir = top_folder(zip_path)
        architecture[SCOOP_ARCHITECTURES[name]] = {
            "url": published(version, zip_path.name), "hash": sha256(zip_path),
            "extract_dir": extract_dir}
        # The same layout for any later version, which Scoop writes in place of $version.
        if zip_path.name.count(version) != 1 or extract_dir.count(version) != 1:
            fail(f"{zip_path.name} names its version other than once")
        autoupdate[SCOOP_ARCHITECTURES[name]] = {
            "url": published("$version", zip_path.name.replace(version, "$version")),
            "extract_dir": extract_dir.replace(version, "$version")}
    first = release.zip(next(iter(release.architectures))).name
    manifest = {
        "##": HEADER, "version": version, "description": data["description"][next(iter(LOCALES))],
        "homepage": data["home"], "license": scoop_licence(release.licence("zip")),
        "architecture": architecture, "shortcuts": [[program, shortcut]],
        # The home page links the latest release's files.
        "checkver": {"url": data["home"],
                     "regex": regex_literal(first).replace(regex_literal(version), r"([\d.]+)")},
        "autoupdate": {
            "architecture": autoupdate,
            # Each zip's line in the version's SHA256SUMS, beside it.
            "hash": {"url": "$baseurl/SHA256SUMS", "regex": r"$sha256\s+$basename"}}}
    path = folder / f"{release.name.lower()}.json"
    path.write_text(json.dumps(manifest, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")
    return [path]


def write(output, name, builds, data, copyright_line, program, shortcut, product_code,
          exit_running):
    """Writes the manifests of the release in `output`, which holds the files of `builds`
    (packaging/release.py's Build), and returns their paths. `program` is the file that the
    shortcut `shortcut` starts; `product_code` the name of the setup programs' uninstall entry,
    `exit_running` their exit code when a running copy stops them."""
    release = Release(Path(output), name, builds)
    return (write_winget(release, data, copyright_line, product_code, exit_running)
            + write_scoop(release, data, program, shortcut))

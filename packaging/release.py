#!/usr/bin/env python3
"""Packs built folders into the release.

    release.py BUILD_FOLDER... OUTPUT_FOLDER

For each build folder, OUTPUT_FOLDER gets Kelmira-<version>-<arch>.zip, which holds one folder
named like it: the shipped files that the build lists in shipped-files.json
(cmake/ShippedFiles.cmake), README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt and licenses/, the
texts that the bundled runtime's licences require, taken from the installed Debian packages; and
Kelmira-<version>-<arch>-setup.exe, which installs the same files (packaging/installer.py);
Kelmira-<version>-<arch>.spdx.json, an SPDX 2.3 document of both. Then the winget and Scoop
manifests of the release (packaging/manifests.py). SHA256SUMS lists them all.
With KELMIRA_SIGNING_KEY naming a minisign secret key, SHA256SUMS.minisig signs SHA256SUMS and
minisign.pub is the matching public key.

The same build folders give the same bytes wherever and whenever they are packed: every entry of
a zip carries the images' time stamp (the commit's time), fixed permissions and no extra field,
in a fixed order; each document's time is that stamp, its namespace derived from the version and
the hashes of the zip and the setup program.
"""

import hashlib
import json
import os
import re
import subprocess
import sys
import textwrap
import time
import urllib.parse
import uuid
import zipfile
from dataclasses import dataclass
from pathlib import Path

import installer
import manifests

ROOT = Path(__file__).resolve().parent.parent
NAME = "Kelmira"
SUPPLEMENT = ROOT / "packaging" / "number-conversion-notices.txt"
COMMON_LICENCES = Path("/usr/share/common-licenses")
SNAPSHOT = "https://snapshot.debian.org/package"
RELEASE_DATA = ROOT / "packaging" / "release.json"


@dataclass(frozen=True)
class Component:
    """Code of one project inside a bundled DLL, as its sources state it."""

    name: str
    licence: str  # an SPDX licence expression
    common_licences: tuple = ()  # the texts that it needs from /usr/share/common-licenses
    in_supplement: bool = False  # its notices are in the checked-in supplement
    note: str = ""  # where a text that it needs lies, where that is not plain


GCC_RUNTIME = Component(
    "GCC's runtime libraries", "GPL-3.0-or-later WITH GCC-exception-3.1", ("GPL-3",),
    note="the GCC Runtime Library Exception 3.1 is in the package's copyright file")
RYU = Component("Ryu", "Apache-2.0 OR BSL-1.0", ("Apache-2.0",), in_supplement=True)
FAST_FLOAT = Component("fast_float", "Apache-2.0 OR MIT", ("Apache-2.0",), in_supplement=True)
WINPTHREADS = Component("winpthreads and its pthread.h", "MIT AND BSD-3-Clause")
OWN = Component(NAME, "MIT")

# What each bundled DLL is made of. A DLL that matches none stops the release: whoever brings a
# new one states its licence here.
DLL_COMPONENTS = (
    (r"libstdc\+\+-6\.dll", (GCC_RUNTIME, RYU, FAST_FLOAT)),
    (r"libgcc_s_\w+-1\.dll", (GCC_RUNTIME,)),
    (r"libssp-0\.dll", (GCC_RUNTIME,)),
    (r"libwinpthread-1\.dll", (WINPTHREADS,)),
)


def fail(message):
    sys.exit(f"release: {message}")


def expression(components):
    """The SPDX expression of code made of `components`, each licence once."""
    terms = []
    for component in components:
        licence = component.licence
        for term in [f"({licence})"] if " OR " in licence else licence.split(" AND "):
            if term not in terms:
                terms.append(term)
    return " AND ".join(terms)


def component_texts(component):
    """The files of licenses/ that `component` needs: (name in the zip, file copied there)."""
    texts = [(f"licenses/{name}.txt", COMMON_LICENCES / name) for name in component.common_licences]
    if component.in_supplement:
        texts.append((f"licenses/{SUPPLEMENT.name}", SUPPLEMENT))
    return texts


def components_of(dll):
    for pattern, components in DLL_COMPONENTS:
        if re.fullmatch(pattern, dll):
            return components
    fail(f"{dll} is bundled, but packaging/release.py states no licence for it")


def dpkg_query(*arguments):
    return subprocess.run(["dpkg-query", *arguments], check=True, capture_output=True,
                          text=True).stdout


@dataclass(frozen=True)
class DebianPackage:
    name: str
    version: str
    architecture: str
    sources: tuple  # (name, version) of its own source package, then of those in Built-Using

    @property
    def copyright(self):
        return Path("/usr/share/doc") / self.name / "copyright"

    @property
    def licence_file(self):
        return f"licenses/{self.name}-copyright.txt"


def debian_package_of(path):
    """The installed Debian package that holds the file at `path`."""
    answer = dpkg_query("-S", str(Path(path).resolve()))
    name = answer.split(": ", 1)[0]
    if "," in name:
        fail(f"{path} belongs to more than one package: {name}")
    fields = dpkg_query("-W", "-f=${Package}\t${Version}\t${Architecture}\t${source:Package}\t"
                        "${source:Version}\t${Built-Using}", name).split("\t")
    package, version, architecture, source, source_version, built_using = fields
    sources = [(source, source_version)]
    for used in filter(None, (part.strip() for part in built_using.split(","))):
        match = re.fullmatch(r"(\S+) \(= (\S+)\)", used)
        if not match:
            fail(f"{package}'s Built-Using names {used}, which is no exact version")
        sources.append((match[1], match[2]))
    return DebianPackage(package, version, architecture, tuple(sources))


def snapshot_url(source, version):
    """The page of a Debian source package's version in Debian's snapshot archive, which keeps
    every version that Debian has published: it lists the package's files, the .dsc first."""
    return f"{SNAPSHOT}/{source}/{urllib.parse.quote(version, safe='')}/"


def windows_text(text):
    """Text as Windows' Notepad and most editors there want it: a byte-order mark, CR LF."""
    return "\ufeff".encode() + text.replace("\n", "\r\n").encode("utf-8")


@dataclass
class Build:
    """One built folder, as its manifest describes it."""

    folder: Path
    version: str
    architecture: str
    time_stamp: int
    files: list  # the shipped files, deliverables first
    runtime: dict  # bundled DLL -> the toolchain's file that it was copied from
    linked_runtime: list  # the sysroot's files that every image links

    @classmethod
    def read(cls, folder):
        manifest = Path(folder) / "shipped-files.json"
        if not manifest.is_file():
            fail(f"{manifest} is missing: build first")
        facts = json.loads(manifest.read_text())
        return cls(Path(folder), facts["version"], facts["architecture"], facts["time_stamp"],
                   facts["files"], facts["runtime"], facts["linked_runtime"])

    @property
    def top(self):
        return f"{NAME}-{self.version}-{self.architecture}"


class Release:
    """What one zip holds besides the shipped files: the facts of its runtime and its texts."""

    def __init__(self, build):
        self.build = build
        self.dlls = {dll: debian_package_of(path) for dll, path in sorted(build.runtime.items())}
        # Each in the order first met, once.
        self.linked = list(dict.fromkeys(debian_package_of(path)
                                         for path in build.linked_runtime))
        self.packages = list(dict.fromkeys([*self.dlls.values(), *self.linked]))
        self.components = list(dict.fromkeys(component for dll in self.dlls
                                             for component in components_of(dll)))
        self.licence_texts = self.read_licence_texts()

    def read_licence_texts(self):
        """licenses/ of the zip: its file name -> (the text's bytes, where it comes from)."""
        texts = {}
        for package in self.packages:
            texts[package.licence_file] = (package.copyright.read_bytes(),
                                           f"Debian's copyright file of {package.name}")
        for component in self.components:
            for name, source in component_texts(component):
                if source == SUPPLEMENT:
                    origin = "the project's notes, quoted from GCC's sources"
                else:
                    owner = debian_package_of(source)
                    origin = f"{source}, from {owner.name} {owner.version}"
                texts[name] = (source.read_bytes(), origin)
        return dict(sorted(texts.items()))

    def licence_files_of(self, dll):
        files = [self.dlls[dll].licence_file]
        files += [name for component in components_of(dll)
                  for name, _ in component_texts(component)]
        return list(dict.fromkeys(files))

    def notices(self, own_files):
        build = self.build
        lines = [f"{NAME} {build.version} ({build.architecture}): third-party notices", ""]
        lines += paragraph(
            f"{' and '.join(own_files)} are {NAME}'s own (MIT, LICENSE.txt). Each other program "
            "file here is a loose copy of a DLL that Debian 12 ships, without its debugging "
            "information, under its own licence. Its corresponding source is that of the Debian "
            "source packages named with it, at exactly those versions. Debian's snapshot archive "
            "keeps every version that Debian has published: the page named lists the source "
            "package's files, the .dsc first, and `debsnap NAME VERSION` from Debian's "
            "devscripts fetches them.")
        for dll, package in self.dlls.items():
            lines += ["", dll,
                      f"  Debian binary package: {package.name} {package.version}"
                      f" (Debian architecture {package.architecture})",
                      "  Built from the Debian source packages:"]
            for index, (source, version) in enumerate(package.sources):
                how = "its own source" if index == 0 else "named in its Built-Using field"
                lines += [f"    {source} {version}, {how}:",
                          f"      {snapshot_url(source, version)}"]
            lines.append(f"  Licence: {expression(components_of(dll))}")
            lines.append("  Licence texts and notices:")
            lines += [f"    {name}" for name in self.licence_files_of(dll)]
            lines += [f"    ({component.note})" for component in components_of(dll)
                      if component.note]
        for package in self.linked:
            source, version = package.sources[0]
            lines += ["", "The mingw-w64 runtime",
                      f"  Debian binary package: {package.name} {package.version}",
                      f"  Built from the Debian source package {source} {version}:",
                      f"      {snapshot_url(source, version)}"]
            lines += paragraph(
                f"{' and '.join(own_files)} hold start-up and support code of this runtime; the "
                "DLLs above hold the same runtime's code, of the version that Debian built them "
                f"with. Its copyright file, {package.licence_file}, states the licences of its "
                "parts (some public domain, others ZPL-2.1 and more) and their notices. The "
                "notice that the runtime as a whole asks every binary copy to carry:", indent="  ")
            lines.append("")
            lines += ["    " + line for line in dep5_paragraph(package.copyright, "*")]
        lines += ["", "Licence texts in licenses/"]
        for name, (_, source) in self.licence_texts.items():
            lines.append(f"  {name}: {source}")
        return "\n".join(lines) + "\n"


def paragraph(text, indent=""):
    return textwrap.wrap(text, width=96, initial_indent=indent, subsequent_indent=indent,
                         break_long_words=False, break_on_hyphens=False)


def dep5_paragraph(copyright_file, files):
    """The paragraph of a machine-readable Debian copyright file whose Files field is `files`."""
    for paragraph in copyright_file.read_text(encoding="utf-8").split("\n\n"):
        if paragraph.startswith(f"Files: {files}\n"):
            return paragraph.split("\n")
    fail(f"{copyright_file} has no paragraph for the files {files}")


def write_zip(path, top, entries, time_stamp):
    """The zip at `path`: `entries`, (name, bytes or None for a folder), inside the folder `top`,
    each with the time `time_stamp` in UTC."""
    date_time = time.gmtime(time_stamp)[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in [("", None)] + entries:
            info = zipfile.ZipInfo(f"{top}/{name}", date_time)
            info.create_system = 3  # Unix, whose permissions follow
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10  # a folder
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data)


def spdx_id(kind, name):
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9.]", "-", name)


def spdx_package(package_id, name, version, **fields):
    return {"SPDXID": package_id, "name": name, "versionInfo": version, **fields}


def debian_purl(name, version, architecture):
    return {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
            "referenceLocator": f"pkg:deb/debian/{name}@{urllib.parse.quote(version, safe='')}"
                                f"?arch={architecture}"}


def bill_of_materials(release, zip_path, entries, copyright_line, setup_path):
    """The SPDX 2.3 document of the zip, and of the setup program at `setup_path`."""
    build = release.build
    zip_bytes = zip_path.read_bytes()
    zip_sha256 = hashlib.sha256(zip_bytes).hexdigest()
    kelmira = spdx_id("Package", NAME)
    files, relationships = [], [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": kelmira}]
    own = set(build.files) - set(build.runtime)
    for name, data in entries:
        if data is None:
            continue
        file_id = spdx_id("File", name)
        base = name.rsplit("/", 1)[-1]
        licence = "NOASSERTION"
        if base in release.dlls:
            licence = expression(components_of(base))
        elif base in own or name in ("README.txt", "LICENSE.txt"):
            licence = "MIT"
        files.append({
            "SPDXID": file_id, "fileName": f"./{build.top}/{name}",
            "fileTypes": ["BINARY"] if base.endswith((".exe", ".dll")) else ["TEXT"],
            "checksums": [{"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
                          {"algorithm": "SHA256",
                           "checksumValue": hashlib.sha256(data).hexdigest()}],
            "licenseConcluded": licence, "copyrightText": "NOASSERTION"})
        relationships.append({"spdxElementId": kelmira, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": file_id})
    verification = hashlib.sha1("".join(sorted(
        f["checksums"][0]["checksumValue"] for f in files)).encode()).hexdigest()
    packages = [spdx_package(
        kelmira, NAME, build.version, packageFileName=zip_path.name,
        supplier=f"Organization: {copyright_line.split(' ', 3)[-1]}",
        downloadLocation="NOASSERTION", filesAnalyzed=True,
        packageVerificationCode={"packageVerificationCodeValue": verification},
        checksums=[{"algorithm": "SHA256", "checksumValue": zip_sha256}],
        licenseConcluded=expression([OWN] + release.components),
        licenseDeclared="MIT", copyrightText=copyright_line, primaryPackagePurpose="APPLICATION")]
    sources = []
    for package in release.packages:
        package_id = spdx_id("Package", f"deb-{package.name}")
        dlls = [dll for dll, owner in release.dlls.items() if owner == package]
        licence = expression([c for dll in dlls for c in components_of(dll)]) or "NOASSERTION"
        comment = (f"Debian's copyright file of the package, {package.licence_file}, states the "
                   "licences file by file; the expression covers what the zip holds of it")
        if package in release.linked:
            comment += f" and the runtime code that {' and '.join(sorted(own))} link statically"
        packages.append(spdx_package(
            package_id, package.name, package.version, supplier="Organization: Debian",
            downloadLocation="NOASSERTION", filesAnalyzed=False,
            sourceInfo="built from the Debian source packages " + ", ".join(
                f"{source} {version}" for source, version in package.sources),
            licenseConcluded=licence, licenseDeclared=licence, licenseComments=comment + ".",
            copyrightText="NOASSERTION",
            externalRefs=[debian_purl(package.name, package.version, package.architecture)]))
        for dll in dlls:
            relationships += [
                {"spdxElementId": package_id, "relationshipType": "CONTAINS",
                 "relatedSpdxElement": spdx_id("File", dll)},
                {"spdxElementId": package_id, "relationshipType": "RUNTIME_DEPENDENCY_OF",
                 "relatedSpdxElement": kelmira}]
        if package in release.linked:
            relationships += [{"spdxElementId": spdx_id("File", file),
                               "relationshipType": "STATIC_LINK",
                               "relatedSpdxElement": package_id} for file in sorted(own)]
        for source, version in package.sources:
            source_id = spdx_id("Package", f"debsrc-{source}")
            relationships.append({"spdxElementId": package_id,
                                  "relationshipType": "GENERATED_FROM",
                                  "relatedSpdxElement": source_id})
            if (source, version) not in sources:
                sources.append((source, version))
    for source, version in sources:
        packages.append(spdx_package(
            spdx_id("Package", f"debsrc-{source}"), source, version,
            supplier="Organization: Debian", downloadLocation=snapshot_url(source, version),
            filesAnalyzed=False, licenseConcluded="NOASSERTION", licenseDeclared="NOASSERTION",
            copyrightText="NOASSERTION", primaryPackagePurpose="SOURCE",
            externalRefs=[debian_purl(source, version, "source")]))
    setup_package, setup_relationships = installer.spdx_elements(
        setup_path, build.architecture, spdx_id("Package", setup_path.name), packages[0],
        [file["SPDXID"] for file in files],
        manifests.published(release_data(), build.version, setup_path.name))
    packages.append(setup_package)
    relationships += setup_relationships
    name = f"{build.top}.zip"
    # Another namespace for other bytes of either file that the document describes.
    setup_sha256 = hashlib.sha256(setup_path.read_bytes()).hexdigest()
    namespace = uuid.uuid5(uuid.NAMESPACE_URL, f"{name} {build.version} sha256:{zip_sha256}"
                                               f" setup sha256:{setup_sha256}")
    document = {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT",
        "name": build.top,
        "documentNamespace": f"https://spdx.org/spdxdocs/{build.top}-{namespace}",
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(build.time_stamp)),
            "creators": [f"Tool: {NAME}-packaging-release.py-{build.version}"]},
        "packages": packages, "files": files, "relationships": relationships}
    return (json.dumps(document, indent=2, ensure_ascii=False) + "\n").encode("utf-8")


def release_data():
    return json.loads(RELEASE_DATA.read_text(encoding="utf-8"))


def license_and_copyright():
    license_text = (ROOT / "LICENSE").read_text(encoding="utf-8")
    return license_text, next(line for line in license_text.split("\n")
                              if line.startswith("Copyright"))


def pack(build, output):
    """Writes the zip, its setup program and their document into `output`; returns their
    names."""
    release = Release(build)
    license_text, copyright_line = license_and_copyright()
    entries = [(name, (build.folder / "bin" / name).read_bytes()) for name in build.files]
    own_files = [name for name in build.files if name not in build.runtime]
    entries += [
        ("README.txt", windows_text((ROOT / "packaging" / "README.txt").read_text("utf-8"))),
        ("LICENSE.txt", windows_text(license_text)),
        ("THIRD-PARTY-NOTICES.txt", windows_text(release.notices(own_files))),
        ("licenses/", None)]
    entries += [(name, data) for name, (data, _) in release.licence_texts.items()]
    zip_path = output / f"{build.top}.zip"
    write_zip(zip_path, build.top, entries, build.time_stamp)
    data = release_data()
    setup_path = installer.make_setup(build, entries, output, NAME, data["publisher"],
                                      data["home"], copyright_line, installer.finalize_command())
    spdx_path = output / f"{build.top}.spdx.json"
    spdx_path.write_bytes(bill_of_materials(release, zip_path, entries, copyright_line,
                                            setup_path))
    return [zip_path.name, spdx_path.name, setup_path.name]


def write_manifests(builds, output):
    """The winget and Scoop manifests of the release, from the files in `output`."""
    programs = {installer.program_of(build) for build in builds}
    if len(programs) != 1:
        fail(f"the builds ship different programs: {sorted(programs)}")
    _, copyright_line = license_and_copyright()
    return manifests.write(output, NAME, builds, release_data(), copyright_line, programs.pop(),
                           installer.shortcut_name(), NAME, installer.EXIT_RUNNING)


def sign(output, versions):
    """Signs SHA256SUMS with the releaser's key, if one is given; says so when none is."""
    key = os.environ.get("KELMIRA_SIGNING_KEY")
    sums, signature, public = output / "SHA256SUMS", output / "SHA256SUMS.minisig", \
        output / "minisign.pub"
    if not key:
        print("The release is unsigned: KELMIRA_SIGNING_KEY names no minisign secret key, so "
              "SHA256SUMS has no signature.")
        return
    # A trusted comment of its own, in place of minisign's, which holds the time of signing.
    comment = f"{NAME} {' '.join(versions)}: SHA256SUMS"
    subprocess.run(["minisign", "-S", "-s", key, "-m", sums, "-x", signature, "-t", comment],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["minisign", "-R", "-s", key, "-p", public], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["minisign", "-V", "-q", "-p", public, "-m", sums, "-x", signature],
                   check=True)
    print(f"Signed SHA256SUMS: {signature.name}, with the public key {public.name}")


def main(arguments):
    if len(arguments) < 2:
        fail("usage: release.py BUILD_FOLDER... OUTPUT_FOLDER")
    output = Path(arguments[-1])
    output.mkdir(parents=True, exist_ok=True)
    for old in [*output.glob(f"{NAME}-*.zip"), *output.glob(f"{NAME}-*.spdx.json"),
                *output.glob(f"{NAME}-*-setup.exe"),
                *output.glob(f"{manifests.WINGET_FOLDER}/*.yaml"),
                *output.glob(f"{manifests.SCOOP_FOLDER}/*.json"),
                output / "SHA256SUMS", output / "SHA256SUMS.minisig", output / "minisign.pub"]:
        old.unlink(missing_ok=True)
    builds = [Build.read(folder) for folder in arguments[:-1]]
    written = [name for build in builds for name in pack(build, output)]
    written += [str(path.relative_to(output)) for path in write_manifests(builds, output)]
    sums = "".join(f"{hashlib.sha256((output / name).read_bytes()).hexdigest()}  {name}\n"
                   for name in written)
    (output / "SHA256SUMS").write_text(sums)
    print(f"Wrote into {output}:\n{sums}", end="")
    sign(output, sorted({build.version for build in builds}))


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Packs built folders into the release.

    release.py [--signatures FOLDER] BUILD_FOLDER... OUTPUT_FOLDER

For each build folder, OUTPUT_FOLDER gets Kelmira-<version>-<arch>.zip, which holds one folder
named like it: the shipped files that the build lists in shipped-files.json
(cmake/ShippedFiles.cmake), README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt and licenses/, the
texts that the bundled runtime's licences require, taken from the installed Debian packages; and
Kelmira-<version>-<arch>-setup.exe, which installs the same files (packaging/installer.py);
Kelmira-<version>-<arch>.spdx.json, an SPDX 2.3 document of both. Then the winget and Scoop
manifests of the release (packaging/manifests.py). SHA256SUMS lists them all.
With KELMIRA_SIGNING_KEY naming a minisign secret key, SHA256SUMS.minisig signs SHA256SUMS, with
the version and the commit in its trusted comment, and minisign.pub is the matching public key.

What the notices and the document say of each program file is read from it: a bundled DLL's
components from its own symbols, the program's and the library's from the packages of the files
that the build links into them. The publisher and the addresses come from
packaging/release.json (packaging/release_data.py), the notices that Debian's copyright files
lack from packaging/runtime-notices.txt.
Given a code-signing certificate (KELMIRA_CODESIGN_CERT and the rest, packaging/authenticode.py),
the zips hold the program and the library with their Authenticode signatures, the setup
programs are signed too, and OUTPUT_FOLDER/signatures/ holds those signatures; with
--signatures, a folder of signatures so published, those are attached instead, with no key. A
run that fails leaves none of its files.

The same build folders give the same bytes wherever and whenever they are packed: every entry of
a zip carries the images' time stamp (the commit's time), fixed permissions and no extra field,
in a fixed order; each document's time is that stamp, its namespace derived from the version and
the hashes of the zip and the setup program.
"""

import functools
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import urllib.parse
import uuid
import zipfile
from dataclasses import dataclass
from pathlib import Path

# No cache of the modules beside it in the source tree.
sys.dont_write_bytecode = True
import authenticode
import installer
import manifests
from release_data import DATA as RELEASE_DATA, published

ROOT = Path(__file__).resolve().parent.parent
NAME = "Kelmira"
SUPPLEMENT = ROOT / "packaging" / "runtime-notices.txt"
COMMON_LICENCES = Path("/usr/share/common-licenses")
SNAPSHOT = "https://snapshot.debian.org/package"
# Debian installs no file of GCC's Runtime Library Exception; this copyright file holds its text.
GCC_COPYRIGHT = Path("/usr/share/doc/gcc-12-base/copyright")
RUNTIME_EXCEPTION = "licenses/COPYING.RUNTIME.txt"
SIGNATURES = "signatures"  # the Authenticode signatures' folder in the output folder


@dataclass(frozen=True)
class Component:
    """Code of one project in a program file, as its sources state it."""

    name: str
    licence: str  # an SPDX licence expression
    common_licences: tuple = ()  # the texts that it needs from /usr/share/common-licenses
    in_supplement: bool = False  # its notices are in the checked-in supplement
    runtime_exception: bool = False  # it needs GCC's Runtime Library Exception beside the GPL
    # Symbols of a DLL that show its code there (searched for among the DLL's own symbols).
    markers: tuple = ()


GCC_RUNTIME = Component(
    "GCC's runtime libraries (libgcc, libstdc++, libssp)",
    "GPL-3.0-or-later WITH GCC-exception-3.1", ("GPL-3",), runtime_exception=True,
    markers=(r"_chkstk_ms$", r"^_?__emutls_get_address$", r"^_?__stack_chk_fail$",
             r"_ZSt11_Hash_bytes"))
STL = Component(
    "the STL code of Silicon Graphics and Hewlett-Packard in libstdc++", "LicenseRef-SGI-HP-STL",
    in_supplement=True,
    markers=(r"_ZSt18_Rb_tree_increment", r"_List_node_base7_M_hook", r"12strstreambuf",
             r"_ZN9__gnu_cxx4ropeI"))
DEMANGLER = Component(
    "the demangler of libiberty (cp-demangle.c)", "GPL-2.0-or-later WITH GCC-exception-2.0",
    ("GPL-2",), in_supplement=True, markers=(r"^_?__cxa_demangle$",))
RYU = Component("Ryu", "Apache-2.0 OR BSL-1.0", ("Apache-2.0",), in_supplement=True,
                markers=(r"_ZSt8to_charsPcS_[dfe]$",))
FAST_FLOAT = Component("fast_float", "Apache-2.0 OR MIT", ("Apache-2.0",), in_supplement=True,
                       markers=(r"_ZSt10from_charsPKcS0_R[df]St12chars_format$",))
SOFT_FP = Component("libgcc's soft-fp", "LicenseRef-soft-fp", ("LGPL-2.1",), in_supplement=True,
                    markers=(r"^_?__addtf3$", r"^_?__multf3$"))
MINGW_RUNTIME = Component(
    "the start-up and support code of the mingw-w64 runtime",
    "LicenseRef-mingw-w64-public-domain AND ZPL-2.1",
    markers=(r"^_?_pei386_runtime_relocator$",))
GDTOA = Component("mingw-w64's gdtoa and __mingw_pformat", "LicenseRef-gdtoa", in_supplement=True,
                  markers=(r"^_?__gdtoa$", r"^_?__mingw_pformat$"))
WINPTHREADS = Component("winpthreads and its pthread.h", "MIT AND BSD-3-Clause",
                        markers=(r"^_?pthread_create$",))
OWN = Component(NAME, "MIT")
# What the build links into the program and the library besides their own code, by the Debian
# package that holds the files it links (cmake/ShippedFiles.cmake lists them); found in their
# link maps and, for the templates, in the line tables of a build with debugging information.
LIBSTDCXX_TEMPLATES = Component(
    "templates of libstdc++'s headers (std::wstring, std::vector, std::unique_ptr)",
    "GPL-3.0-or-later WITH GCC-exception-3.1 AND LicenseRef-SGI-HP-STL", ("GPL-3",),
    in_supplement=True, runtime_exception=True)
GCC_START_UP = Component("GCC's start-up code (crtbegin.o, crtend.o, libgcc.a)",
                         "GPL-3.0-or-later WITH GCC-exception-3.1", ("GPL-3",),
                         runtime_exception=True)
LINKED_COMPONENTS = (
    (r"mingw-w64-[\w-]+-dev", MINGW_RUNTIME),
    (r"gcc-mingw-w64-[\w-]+-posix", GCC_START_UP),
    (r"g\+\+-mingw-w64-[\w-]+-posix", LIBSTDCXX_TEMPLATES),
)
DLL_CANDIDATES = (GCC_RUNTIME, STL, DEMANGLER, RYU, FAST_FLOAT, SOFT_FP, GDTOA, MINGW_RUNTIME,
                  WINPTHREADS)

# The LicenseRefs of the expressions above: what each stands for, and where its text lies (a
# section of the supplement, or a licence paragraph of a Debian copyright file).
LICENCE_REFS = {
    "LicenseRef-SGI-HP-STL": ("the permission notices of Silicon Graphics and Hewlett-Packard",
                              "Silicon Graphics and Hewlett-Packard (the STL in libstdc++)"),
    "LicenseRef-soft-fp": ("LGPL-2.1-or-later with soft-fp's permission to link",
                           "Soft-fp (libgcc)"),
    "LicenseRef-gdtoa": ("the permission notices of gdtoa (Lucent Technologies, David M. Gay) "
                         "and __mingw_pformat", "gdtoa and __mingw_pformat (mingw-w64)"),
    "LicenseRef-mingw-w64-public-domain": ("the public domain of mingw-w64's runtime files",
                                           None),
}

# The mingw-w64 version whose code a GCC runtime package holds (libstdc++-6.dll links its gdtoa and
# pformat), which its Built-Using field does not name; the supplement says how it was found. A
# runtime of another version stops the release until someone finds it out.
MINGW_W64_BUILT_INTO = {
    "12.2.0-14+deb12u1+25.2+b1": ("mingw-w64", "10.0.0-3"),
}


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
    """The files of licenses/ that `component` needs: (name in the zip, where the text lies)."""
    texts = [(f"licenses/{name}.txt", COMMON_LICENCES / name) for name in component.common_licences]
    if component.runtime_exception:
        texts.append((RUNTIME_EXCEPTION, GCC_COPYRIGHT))
    if component.in_supplement:
        texts.append((f"licenses/{SUPPLEMENT.name}", SUPPLEMENT))
    return texts


def runtime_exception_text():
    """GCC's Runtime Library Exception 3.1, from its paragraph in gcc-12-base's copyright file."""
    text = GCC_COPYRIGHT.read_text(encoding="utf-8")
    start = text.find("GCC RUNTIME LIBRARY EXCEPTION\n")
    end_line = "requirements of the license of GCC.\n"
    end = text.find(end_line, start)
    if start < 0 or end < 0:
        fail(f"{GCC_COPYRIGHT} holds no GCC Runtime Library Exception")
    return text[start:end + len(end_line)].encode("utf-8")


def symbols_of(nm, path):
    """The external symbols that the image at `path` defines itself: an import's thunk, whose
    __imp_ twin the image also holds, is the other DLL's code."""
    answer = subprocess.run([nm, "--defined-only", "--extern-only", str(path)], check=True,
                            capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in answer.splitlines() if len(line.split()) == 3}
    return sorted(name for name in names
                  if not name.startswith("__imp_") and f"__imp_{name}" not in names)


def components_in(dll, symbols):
    """The components whose code the DLL holds, as its symbols show them."""
    found = [component for component in DLL_CANDIDATES
             if any(re.search(marker, name) for marker in component.markers for name in symbols)]
    if not found:
        fail(f"{dll} is bundled, but none of its symbols shows a component that "
             "packaging/release.py knows: state its licence there")
    return found


# dpkg's answers do not change within one run, and each question costs a tenth of a second.
@functools.lru_cache(maxsize=None)
def dpkg_query(*arguments):
    return subprocess.run(["dpkg-query", *arguments], check=True, capture_output=True,
                          text=True).stdout


def installed_version(package):
    """The version of an installed package, which may be installed for more than one
    architecture (gcc-12-base is), as long as all are one version."""
    versions = set(dpkg_query("-W", "-f=${Version}\n", package).split())
    if len(versions) != 1:
        fail(f"{package} is installed in more than one version: {', '.join(sorted(versions))}")
    return versions.pop()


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


# The packages that dpkg named as holding files, by the files' resolved paths (learn_owners).
OWNERS = {}


def learn_owners(paths):
    """Asks dpkg once which installed packages hold the files at `paths`, for
    debian_package_of, rather than once a file."""
    wanted = [path for path in dict.fromkeys(str(Path(path).resolve()) for path in paths)
              if path not in OWNERS]
    if not wanted:
        return
    for line in dpkg_query("-S", *wanted).splitlines():
        if not line.startswith("diversion by "):
            names, path = line.split(": ", 1)
            OWNERS[path] = names


def debian_package_of(path):
    """The installed Debian package that holds the file at `path`."""
    resolved = str(Path(path).resolve())
    if resolved not in OWNERS:
        # Asked alone, the one answer is this file's, whichever path dpkg prints with it.
        OWNERS[resolved] = dpkg_query("-S", resolved).split(": ", 1)[0]
    name = OWNERS[resolved]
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
    linked_runtime: list  # the toolchain's files that every image links or compiles in
    strip: str  # the tool that copied the runtime DLLs without their debugging information

    @classmethod
    def read(cls, folder):
        manifest = Path(folder) / "shipped-files.json"
        if not manifest.is_file():
            fail(f"{manifest} is missing: build first")
        facts = json.loads(manifest.read_text())
        return cls(Path(folder), facts["version"], facts["architecture"], facts["time_stamp"],
                   facts["files"], facts["runtime"], facts["linked_runtime"], facts["strip"])

    @property
    def top(self):
        return f"{NAME}-{self.version}-{self.architecture}"

    @property
    def own_files(self):
        return [name for name in self.files if name not in self.runtime]

    @property
    def date(self):
        return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(self.time_stamp))


def linked_components_of(package):
    for pattern, component in LINKED_COMPONENTS:
        if re.fullmatch(pattern, package.name):
            return component
    fail(f"the build links files of {package.name}, whose licence packaging/release.py does "
         "not state")


class Release:
    """What one zip holds besides the shipped files: the facts of its runtime and its texts."""

    def __init__(self, build):
        self.build = build
        self.strip = shutil.which(build.strip)
        if self.strip is None:
            fail(f"{build.strip}, which copied the runtime DLLs, is missing")
        learn_owners([self.strip, *build.runtime.values(), *build.linked_runtime])
        self.strip_package = debian_package_of(self.strip)
        nm = re.sub(r"strip$", "nm", self.strip)
        self.dlls = {dll: debian_package_of(path) for dll, path in sorted(build.runtime.items())}
        self.dll_components = {dll: components_in(dll, symbols_of(nm, build.folder / "bin" / dll))
                               for dll in self.dlls}
        # Each in the order first met, once.
        self.linked = list(dict.fromkeys(debian_package_of(path)
                                         for path in build.linked_runtime))
        self.own_components = [OWN] + [linked_components_of(p) for p in self.linked]
        self.packages = list(dict.fromkeys([*self.dlls.values(), *self.linked]))
        self.components = list(dict.fromkeys(
            [*self.own_components,
             *(c for components in self.dll_components.values() for c in components)]))
        self.mingw_w64 = next((p for p in self.linked
                               if linked_components_of(p) == MINGW_RUNTIME), None)
        self.licence_texts = self.read_licence_texts()

    def built_into(self, package):
        """The source package and version of the mingw-w64 code in a bundled GCC runtime
        package's DLLs, or None for other packages."""
        if package.sources[0][0] != "gcc-mingw-w64" or package not in self.dlls.values():
            return None
        if package.version not in MINGW_W64_BUILT_INTO:
            fail(f"{package.name} {package.version} holds mingw-w64 code of a version that "
                 "packaging/release.py does not state (MINGW_W64_BUILT_INTO)")
        return MINGW_W64_BUILT_INTO[package.version]

    def sources(self):
        """Every Debian source package of the bundled and linked runtime, (name, version), each
        once: their own, those of Built-Using and the mingw-w64 built into the GCC runtime."""
        found = []
        for package in self.packages:
            found += package.sources
            if self.built_into(package):
                found.append(self.built_into(package))
        return list(dict.fromkeys(found))

    def read_licence_texts(self):
        """licenses/ of the zip: its file name -> (the text's bytes, where it comes from)."""
        texts = {}
        for package in self.packages:
            texts[package.licence_file] = (package.copyright.read_bytes(),
                                           f"Debian's copyright file of {package.name}")
        for component in self.components:
            for name, source in component_texts(component):
                if source == SUPPLEMENT:
                    texts[name] = (source.read_bytes(), "the project's notes, quoted from the "
                                   "sources of GCC 12.2.0 and mingw-w64 10.0.0")
                elif source == GCC_COPYRIGHT:
                    texts[name] = (runtime_exception_text(),
                                   "GCC's Runtime Library Exception 3.1, from its paragraph in "
                                   f"{source}, of gcc-12-base {installed_version('gcc-12-base')}")
                else:
                    owner = debian_package_of(source)
                    texts[name] = (source.read_bytes(),
                                   f"{source}, from {owner.name} {owner.version}")
        return dict(sorted(texts.items()))

    def licence_files_of(self, components, packages):
        files = [package.licence_file for package in packages]
        files += [name for component in components for name, _ in component_texts(component)]
        return list(dict.fromkeys(files))

    def modification(self):
        """What the release changed in each bundled DLL, by which tool, on what date."""
        strip = self.strip_package
        return paragraph(
            f"Changed for this release on {self.build.date}, the release's time stamp: copied "
            f"without its debugging information and with that time stamp in its PE header, by "
            f"`{Path(self.build.strip).name} --strip-debug` (GNU Binutils, from Debian's "
            f"{strip.name} {strip.version}) with SOURCE_DATE_EPOCH={self.build.time_stamp}. "
            "Its code is unchanged.", indent="  ")

    def source_lines(self, package, indent="  "):
        lines = [f"{indent}Built from the Debian source packages:"]
        sources = [(s, v, "its own source" if i == 0 else "named in its Built-Using field")
                   for i, (s, v) in enumerate(package.sources)]
        if self.built_into(package):
            sources.append((*self.built_into(package), "whose runtime code its DLLs hold (in "
                            "libstdc++-6.dll also gdtoa and pformat; licenses/runtime-notices.txt "
                            "says how the version was found)"))
        for source, version, how in sources:
            lines += paragraph(f"{source} {version}, {how}:", indent=f"{indent}  ")
            lines.append(f"{indent}    {snapshot_url(source, version)}")
        return lines

    def notices(self):
        build = self.build
        own = " and ".join(build.own_files)
        lines = [f"{NAME} {build.version} ({build.architecture}): third-party notices", ""]
        lines += paragraph(
            f"{own} are built from {NAME}'s own sources (MIT, LICENSE.txt) and hold, as every "
            "program that this toolchain links does, code of its runtime: the block of the two "
            "below names it. Each other program file here is a copy of a DLL that Debian 12 "
            "ships, changed only as its block says, under its own licence. Its corresponding "
            "source is that of the Debian source packages named with it, at exactly those "
            "versions. The release publishes them beside its zips, at "
            f"{published(build.version, 'sources/')} (as `scripts/package sources` fetches "
            "them). Debian's snapshot archive keeps every version that Debian has published: the "
            "page named lists the source package's files, the .dsc first, and `debsnap NAME "
            "VERSION` from Debian's devscripts fetches them.")
        lines += ["", own,
                  f"  Built from {NAME}'s sources (MIT, LICENSE.txt); the build links into them:"]
        for package in self.linked:
            component = linked_components_of(package)
            lines += [f"    {component.name}", f"      Licence: {component.licence}",
                      f"      Debian binary package: {package.name} {package.version}"]
            lines += self.source_lines(package, indent="      ")
        lines.append(f"  Licence: {expression(self.own_components)}")
        lines.append("  Licence texts and notices:")
        lines += ["    LICENSE.txt"] + [
            f"    {name}" for name in self.licence_files_of(self.own_components, self.linked)]
        for dll, package in self.dlls.items():
            components = self.dll_components[dll]
            lines += ["", dll,
                      f"  Debian binary package: {package.name} {package.version}"
                      f" (Debian architecture {package.architecture})"]
            lines += self.source_lines(package)
            lines.append("  Holds, as its symbols show:")
            for component in components:
                lines += [f"    {component.name}", f"      Licence: {component.licence}"]
            lines.append(f"  Licence: {expression(components)}")
            lines += self.modification()
            packages = [package]
            if MINGW_RUNTIME in components and self.mingw_w64 and self.mingw_w64 != package:
                packages.append(self.mingw_w64)
                lines += paragraph(
                    "Its mingw-w64 code is under the notices of the mingw-w64 runtime below, "
                    f"and {self.mingw_w64.licence_file} states them file by file.", indent="  ")
            lines.append("  Licence texts and notices:")
            lines += [f"    {name}" for name in self.licence_files_of(components, packages)]
        for package in self.linked:
            if package != self.mingw_w64:
                continue
            source, version = package.sources[0]
            lines += ["", "The mingw-w64 runtime",
                      f"  Debian binary package: {package.name} {package.version}",
                      f"  Built from the Debian source package {source} {version}:",
                      f"      {snapshot_url(source, version)}"]
            lines += paragraph(
                f"{own} hold start-up and support code of this runtime, and each DLL above holds "
                "the same runtime's code, of the version that Debian built it with. Its copyright "
                f"file, {package.licence_file}, states the licences of its parts (the start-up "
                "code is public domain, other parts ZPL-2.1, gdtoa's Lucent Technologies "
                "notice and more) and their notices. The notice that the runtime as a whole "
                "asks every binary copy to carry:", indent="  ")
            lines.append("")
            lines += ["    " + line for line in dep5_paragraph(package.copyright, "Files: *")]
        lines += ["", "Licence texts in licenses/"]
        for name, (_, source) in self.licence_texts.items():
            lines.append(f"  {name}: {source}")
        return "\n".join(lines) + "\n"

    def extracted_licences(self):
        """hasExtractedLicensingInfos of the document: each LicenseRef that its expressions use,
        with its text as the supplement or the copyright file states it."""
        used = sorted({ref for component in self.components
                       for ref in re.findall(r"LicenseRef-[\w.-]+", component.licence)})
        infos = []
        for ref in used:
            name, section = LICENCE_REFS[ref]
            if section is not None:
                text = supplement_section(section)
            else:
                if self.mingw_w64 is None:
                    fail(f"{ref} is used, but no mingw-w64 package is linked")
                text = "\n".join(dep5_paragraph(self.mingw_w64.copyright,
                                                "License: public-domain"))
            infos.append({"licenseId": ref, "name": name, "extractedText": text})
        return infos


def supplement_section(title):
    """The section of the supplement under the heading `title`, up to the next heading."""
    text = SUPPLEMENT.read_text(encoding="utf-8")
    heading = f"\n{title}\n{'-' * len(title)}\n"
    start = text.find(heading)
    if start < 0:
        fail(f"{SUPPLEMENT} has no section {title}")
    following = re.search(r"\n\n\n[^\n]+\n-+\n", text[start + len(heading):])
    end = start + len(heading) + (following.start() if following else len(text))
    return text[start + 1:end].rstrip("\n") + "\n"


def paragraph(text, indent=""):
    return textwrap.wrap(text, width=96, initial_indent=indent, subsequent_indent=indent,
                         break_long_words=False, break_on_hyphens=False)


def dep5_paragraph(copyright_file, first_line):
    """The paragraph of a machine-readable Debian copyright file that begins with `first_line`,
    such as "Files: *" or "License: public-domain"."""
    for paragraph in copyright_file.read_text(encoding="utf-8").split("\n\n"):
        if paragraph.startswith(f"{first_line}\n"):
            return paragraph.split("\n")
    fail(f"{copyright_file} has no paragraph that begins {first_line}")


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


def relationship(element, kind, related):
    return {"spdxElementId": element, "relationshipType": kind, "relatedSpdxElement": related}


def spdx_files(release, entries):
    """The SPDX file elements of the zip's files, with the licence of what each holds."""
    build = release.build
    files = []
    for name, data in entries:
        if data is None:
            continue
        base = name.rsplit("/", 1)[-1]
        licence = "NOASSERTION"
        if base in release.dlls:
            licence = expression(release.dll_components[base])
        elif base in build.own_files:
            licence = expression(release.own_components)
        elif name in ("README.txt", "LICENSE.txt"):
            licence = "MIT"
        files.append({
            "SPDXID": spdx_id("File", name), "fileName": f"./{build.top}/{name}",
            "fileTypes": ["BINARY"] if base.endswith((".exe", ".dll")) else ["TEXT"],
            "checksums": [{"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
                          {"algorithm": "SHA256",
                           "checksumValue": hashlib.sha256(data).hexdigest()}],
            "licenseConcluded": licence, "copyrightText": "NOASSERTION"})
    return files


def bill_of_materials(release, zip_path, entries, copyright_line, setup_path):
    """The SPDX 2.3 document of the zip and of the setup program at `setup_path`, which installs
    the same files (packaging/installer.py). The project's package is analysed: it contains every
    file of the zip. Debian's packages are not (filesAnalyzed false), so they contain nothing:
    each bundled DLL is generated from its package's copy, and the program and the library link
    the packages whose code the build puts into them."""
    build = release.build
    zip_bytes = zip_path.read_bytes()
    zip_sha256 = hashlib.sha256(zip_bytes).hexdigest()
    kelmira = spdx_id("Package", NAME)
    files = spdx_files(release, entries)
    relationships = [relationship("SPDXRef-DOCUMENT", "DESCRIBES", kelmira)]
    relationships += [relationship(kelmira, "CONTAINS", f["SPDXID"]) for f in files]
    verification = hashlib.sha1("".join(sorted(
        f["checksums"][0]["checksumValue"] for f in files)).encode()).hexdigest()
    packages = [spdx_package(
        kelmira, NAME, build.version, packageFileName=zip_path.name,
        supplier=f"Organization: {RELEASE_DATA['publisher']}",
        downloadLocation=published(build.version, zip_path.name),
        homepage=RELEASE_DATA["home"], filesAnalyzed=True,
        packageVerificationCode={"packageVerificationCodeValue": verification},
        checksums=[{"algorithm": "SHA256", "checksumValue": zip_sha256}],
        licenseConcluded=expression(release.components),
        licenseDeclared="MIT", copyrightText=copyright_line, primaryPackagePurpose="APPLICATION")]
    for package in release.packages:
        package_id = spdx_id("Package", f"deb-{package.name}")
        dlls = [dll for dll, owner in release.dlls.items() if owner == package]
        held = [c for dll in dlls for c in release.dll_components[dll]]
        if package in release.linked:
            held.append(linked_components_of(package))
        licence = expression(held)
        comment = (f"Debian's copyright file of the package, {package.licence_file}, states the "
                   "licences file by file; the expression covers what the zip holds of it")
        packages.append(spdx_package(
            package_id, package.name, package.version, supplier="Organization: Debian",
            downloadLocation="NOASSERTION", filesAnalyzed=False,
            sourceInfo="built from the Debian source packages " + ", ".join(
                f"{source} {version}" for source, version in package.sources),
            licenseConcluded=licence, licenseDeclared="NOASSERTION",
            licenseComments=comment + ".", copyrightText="NOASSERTION",
            externalRefs=[debian_purl(package.name, package.version, package.architecture)]))
        relationships += [relationship(spdx_id("File", dll), "GENERATED_FROM", package_id)
                          for dll in dlls]
        if dlls:
            relationships.append(relationship(package_id, "RUNTIME_DEPENDENCY_OF", kelmira))
        if package in release.linked:
            relationships += [relationship(spdx_id("File", file), "STATIC_LINK", package_id)
                              for file in build.own_files]
        if package == release.mingw_w64:
            relationships += [relationship(spdx_id("File", dll), "STATIC_LINK", package_id)
                              for dll, components in release.dll_components.items()
                              if MINGW_RUNTIME in components and release.dlls[dll] != package]
        relationships += [relationship(package_id, "GENERATED_FROM",
                                       spdx_id("Package", f"debsrc-{source}"))
                          for source, _ in package.sources]
        if release.built_into(package):
            source, _ = release.built_into(package)
            relationships.append(relationship(package_id, "GENERATED_FROM",
                                              spdx_id("Package", f"debsrc-{source}")))
    for source, version in release.sources():
        packages.append(spdx_package(
            spdx_id("Package", f"debsrc-{source}"), source, version,
            supplier="Organization: Debian", downloadLocation=snapshot_url(source, version),
            filesAnalyzed=False, licenseConcluded="NOASSERTION", licenseDeclared="NOASSERTION",
            copyrightText="NOASSERTION", primaryPackagePurpose="SOURCE",
            externalRefs=[debian_purl(source, version, "source")]))
    setup_package, setup_relationships = installer.spdx_elements(
        setup_path, build.architecture, spdx_id("Package", setup_path.name), packages[0],
        [file["SPDXID"] for file in files],
        published(build.version, setup_path.name))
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
            "creators": [f"Organization: {RELEASE_DATA['publisher']}",
                         f"Tool: {NAME}-packaging-release.py-{build.version}"]},
        "packages": packages, "files": files,
        "hasExtractedLicensingInfos": release.extracted_licences(),
        "relationships": list(unique(relationships))}
    return (json.dumps(document, indent=2, ensure_ascii=False) + "\n").encode("utf-8")


def unique(relationships):
    """Each relationship once, in the order first met."""
    seen = set()
    for item in relationships:
        key = tuple(item.values())
        if key not in seen:
            seen.add(key)
            yield item


def readme():
    """README.txt of the zip: the checked-in one, with the home address of the release data."""
    text = (ROOT / "packaging" / "README.txt").read_text("utf-8")
    if "@HOME@" not in text:
        fail("packaging/README.txt does not say where the project publishes its key (@HOME@)")
    return text.replace("@HOME@", RELEASE_DATA["home"])


def shipped_bytes(build, name):
    """A shipped file as the zip holds it: the program and the library signed, or with their
    published signatures attached, as the run's environment says (packaging/authenticode.py);
    the runtime DLLs as Debian made them. The build folder keeps its files as they are."""
    path = build.folder / "bin" / name
    if name in build.runtime:
        return path.read_bytes()
    with tempfile.TemporaryDirectory() as work:
        copy = Path(work) / name
        shutil.copyfile(path, copy)
        authenticode.finalize(f"{build.architecture}/{name}", copy)
        return copy.read_bytes()


def license_and_copyright():
    """LICENSE's text, and its copyright line."""
    license_text = (ROOT / "LICENSE").read_text(encoding="utf-8")
    return license_text, next(line for line in license_text.split("\n")
                              if line.startswith("Copyright"))


def pack(build, output):
    """Writes the zip, its setup program and their document into `output`; returns their
    names."""
    release = Release(build)
    license_text, copyright_line = license_and_copyright()
    entries = [(name, shipped_bytes(build, name)) for name in build.files]
    entries += [
        ("README.txt", windows_text(readme())),
        ("LICENSE.txt", windows_text(license_text)),
        ("THIRD-PARTY-NOTICES.txt", windows_text(release.notices())),
        ("licenses/", None)]
    entries += [(name, data) for name, (data, _) in release.licence_texts.items()]
    zip_path = output / f"{build.top}.zip"
    write_zip(zip_path, build.top, entries, build.time_stamp)
    setup_path = installer.make_setup(build, entries, output, NAME, RELEASE_DATA["publisher"],
                                      RELEASE_DATA["home"], copyright_line,
                                      installer.finalize_command())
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
    return manifests.write(output, NAME, builds, RELEASE_DATA, copyright_line, programs.pop(),
                           installer.shortcut_name(), NAME, installer.EXIT_RUNNING)


def commit_of(sources):
    """The short hash of the commit that `sources` are the top of, or None outside a git
    checkout (or in one that merely holds them in a subfolder)."""
    try:
        answer = subprocess.run(["git", "-C", str(sources), "rev-parse", "--show-toplevel",
                                 "--short=7", "HEAD"], capture_output=True, text=True)
    except FileNotFoundError:
        return None
    if answer.returncode != 0:
        return None
    top, commit = answer.stdout.split()
    return commit if Path(top).resolve() == Path(sources).resolve() else None


def trusted_comment(versions, commit):
    """The signature's trusted comment: what was signed, of which version and commit."""
    of = f"commit {commit}" if commit else "commit unknown: not packed from a git checkout"
    return f"{NAME} {' '.join(versions)} ({of}): SHA256SUMS"


def minisign_key():
    """The minisign secret key that KELMIRA_SIGNING_KEY names, or None; stops with one line
    where it names no file."""
    key = os.environ.get("KELMIRA_SIGNING_KEY")
    if key and not Path(key).is_file():
        fail(f"KELMIRA_SIGNING_KEY names {key}, which is no file")
    return key


def sign(output, versions):
    """Signs SHA256SUMS with the releaser's key, if one is given; says so when none is."""
    key = minisign_key()
    sums, signature, public = output / "SHA256SUMS", output / "SHA256SUMS.minisig", \
        output / "minisign.pub"
    if not key:
        print("The release is unsigned: KELMIRA_SIGNING_KEY names no minisign secret key, so "
              "SHA256SUMS has no signature.")
        return
    # A trusted comment of its own, in place of minisign's, which holds the time of signing.
    comment = trusted_comment(versions, commit_of(ROOT))
    try:
        subprocess.run(["minisign", "-S", "-s", key, "-m", sums, "-x", signature, "-t", comment],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["minisign", "-R", "-s", key, "-p", public], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["minisign", "-V", "-q", "-p", public, "-m", sums, "-x", signature],
                       check=True)
    except FileNotFoundError:
        fail("minisign is not installed (scripts/install-deps installs it)")
    except subprocess.CalledProcessError:
        fail(f"minisign could not sign SHA256SUMS with {key} (KELMIRA_SIGNING_KEY), for the "
             "reason it gives above")
    print(f"Signed SHA256SUMS: {signature.name}, with the public key {public.name}")


def clear(output):
    """Removes what packing writes into `output`."""
    for old in [*output.glob(f"{NAME}-*.zip"), *output.glob(f"{NAME}-*.spdx.json"),
                *output.glob(f"{NAME}-*-setup.exe"),
                *output.glob(f"{manifests.WINGET_FOLDER}/*.yaml"),
                *output.glob(f"{manifests.SCOOP_FOLDER}/*.json"),
                output / "SHA256SUMS", output / "SHA256SUMS.minisig", output / "minisign.pub"]:
        old.unlink(missing_ok=True)
    shutil.rmtree(output / SIGNATURES, ignore_errors=True)


def main(arguments):
    attach_from = None
    if arguments[:1] == ["--signatures"] and len(arguments) > 1:
        attach_from, arguments = arguments[1], arguments[2:]
    if len(arguments) < 2 or arguments[0].startswith("--"):
        fail("usage: release.py [--signatures FOLDER] BUILD_FOLDER... OUTPUT_FOLDER")
    output = Path(arguments[-1])
    output.mkdir(parents=True, exist_ok=True)
    # A setting that will not do stops the run at once, with one line.
    code_signing = authenticode.begin(output / SIGNATURES, attach_from)
    minisign_key()
    clear(output)
    try:
        builds = [Build.read(folder) for folder in arguments[:-1]]
        written = [name for build in builds for name in pack(build, output)]
        written += [str(path.relative_to(output)) for path in write_manifests(builds, output)]
        sums = "".join(f"{hashlib.sha256((output / name).read_bytes()).hexdigest()}  {name}\n"
                       for name in written)
        (output / "SHA256SUMS").write_text(sums)
        print(f"Wrote into {output}:\n{sums}", end="")
        print(code_signing)
        sign(output, sorted({build.version for build in builds}))
    except BaseException:
        # A release that stopped half-way, some of its images signed and some not, is none.
        clear(output)
        raise


if __name__ == "__main__":
    main(sys.argv[1:])

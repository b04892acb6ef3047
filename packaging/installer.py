"""The setup program of one architecture, Kelmira-<version>-<arch>-setup.exe: Debian's NSIS
(makensis) builds packaging/installer.nsi around the zip's own files, staged from the same bytes
that the zip holds. What the setup program states of the program comes from the program's
sources: the shortcut's name is the main window's title (kMainWindowTitle in
shell/program_texts.h), and the running copy is found by the main window's class
(kMainWindowClass in shell/main.cpp).

The same files give the same setup program wherever and whenever it is built: the script saves
no file times (SetDateSave off), makensis reads no configuration of the machine (-NOCONFIG), and
every file is named in a fixed order.

Where packaging/authenticode.py exists, makensis hands it each setup program and each
uninstaller that it writes (!finalize, !uninstfinalize), to sign in place.
"""

import fnmatch
import hashlib
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCRIPT = ROOT / "packaging" / "installer.nsi"
AUTHENTICODE = ROOT / "packaging" / "authenticode.py"
PROGRAM_TEXTS = ROOT / "shell" / "program_texts.h"
PROGRAM_SOURCE = ROOT / "shell" / "main.cpp"
UNINSTALLER = "uninstall.exe"
# The exit code of a setup program or uninstaller that a running copy of the program stopped
# before it changed anything (NSIS itself ends with 1 when the user cancels, 2 on an error).
EXIT_RUNNING = 3
# NSIS's stub for each architecture: a 64-bit setup program for 64-bit Windows.
TARGETS = {"x64": "amd64-unicode", "x86": "x86-unicode"}
# The compressor of the setup programs' data, and so the stub that makensis puts in front of it.
# zlib's decompressor is under the stub's own licence, Zlib; LZMA's would add CPL-1.0 with an
# exception, and bzip2's a licence of its own.
COMPRESSOR = "zlib"
# The folder of NSIS's source tree that holds each compressor's decompressor.
DECOMPRESSOR_SOURCES = {"zlib": "Source/zlib/", "bzip2": "Source/bzip2/", "lzma": "Source/7zip/"}
# What of NSIS's sources a setup program and its uninstaller hold, by the paths of the NSIS
# source tree that Debian's copyright file names: the stub, and the decompressor.
NSIS_SOURCE_FOLDERS = ("Source/exehead/", DECOMPRESSOR_SOURCES[COMPRESSOR])
# Debian's short names of licences, as the copyright file gives them, and their SPDX identifiers.
SPDX_OF_DEBIAN_LICENCE = {"Zlib": "Zlib"}
# Where Windows lists the programs that a user installed for themselves (under HKCU).
UNINSTALL_ENTRIES = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"


def fail(message):
    sys.exit(f"release: {message}")


def setup_name(top):
    return f"{top}-setup.exe"


def uninstaller_name(top):
    return f"{top}-uninstall.exe"


def wide_string_constant(source, name):
    """The text of `inline constexpr wchar_t name[] = L"...";` (or without `inline`) in the C++
    source file `source`; a constant with escapes stops the release."""
    match = re.search(rf"\bwchar_t {re.escape(name)}\[\] = L\"([^\"\\\n]*)\";",
                      source.read_text(encoding="utf-8"))
    if not match:
        fail(f"{source} defines no {name} as a plain wide string")
    return match[1]


def shortcut_name():
    """The Start Menu shortcut's name, without .lnk: the main window's title."""
    title = wide_string_constant(PROGRAM_TEXTS, "kMainWindowTitle")
    if re.search(r'[\\/:*?"<>|]', title):
        fail(f"the main window's title {title} cannot name a file")
    return title


def window_class():
    return wide_string_constant(PROGRAM_SOURCE, "kMainWindowClass")


def nsis_text(text):
    """`text` as it reads unchanged inside an NSIS string."""
    if re.search(r"[\r\n`]", text):
        fail(f"{text!r} cannot be passed to NSIS")
    return text.replace("$", "$$").replace('"', '$\\"')


def nsis_string(text):
    """`text` as an NSIS string in double quotes."""
    return f'"{nsis_text(text)}"'


def installed(name):
    """Where the zip's entry `name` goes, in the install folder $INSTDIR, as an NSIS string."""
    return '"' + "\\".join(["$INSTDIR", *map(nsis_text, filter(None, name.split("/")))]) + '"'


def nsis_lists(stage, entries):
    """The include file of the files to install, INSTALL_FILES, and of what uninstalling
    removes, UNINSTALL_FILES: each file of `entries` (name, bytes or None for a folder), in the
    zip's order; the folders removed after their files, the deepest first, each only if empty."""
    install, remove = ["!macro INSTALL_FILES"], ["!macro UNINSTALL_FILES"]
    folders = []
    current = None
    for name, data in entries:
        if data is None:
            folders.append(name)
            continue
        folder = name.rpartition("/")[0]
        if folder != current:
            install.append("SetOutPath " + installed(folder))
            current = folder
        install.append("File " + nsis_string(str(stage / name)))
        remove.append("Delete " + installed(name))
    for folder in sorted(folders, key=lambda f: f.count("/"), reverse=True):
        remove.append("RMDir " + installed(folder))
    return "\n".join(install + ["!macroend"] + remove + ["!macroend"]) + "\n"


def finalize_command():
    """The command that makensis runs on each image that it writes, which signs it or attaches
    its published signature as the packing run says (packaging/authenticode.py); its last two
    arguments are the image's stable name and its path."""
    return shlex.join([sys.executable, str(AUTHENTICODE), "finalize"])


def program_of(build):
    """The program that the shortcut starts: the one program among the build's own files."""
    programs = [file for file in build.files
                if file not in build.runtime and file.endswith(".exe")]
    if len(programs) != 1:
        fail(f"the build ships {len(programs)} programs, not one: {programs}")
    return programs[0]


def product_version(version):
    """The four numbers of the version information (VIProductVersion)."""
    parts = version.split(".")
    if not all(part.isdigit() for part in parts) or len(parts) > 4:
        fail(f"the version {version} is not up to four numbers")
    return ".".join(parts + ["0"] * (4 - len(parts)))


def make_setup(build, entries, output, name, publisher, home, copyright_line, finalize=None):
    """Writes the setup program of `build` (packaging/release.py's Build) into `output` from
    `entries`, the zip's files (name, bytes or None for a folder), and returns its path. The
    product `name`, `publisher`, `home` address and `copyright_line` are the release's;
    `finalize` is the command that signs, if any (finalize_command)."""
    if build.architecture not in TARGETS:
        fail(f"NSIS makes no setup program for the architecture {build.architecture}")
    setup = Path(output).resolve() / setup_name(build.top)
    facts = {
        "NAME": name, "VERSION": build.version, "PRODUCT_VERSION": product_version(build.version),
        "ARCHITECTURE": build.architecture, "TARGET": TARGETS[build.architecture],
        "COMPRESSOR": COMPRESSOR, "OUTFILE": str(setup), "PROGRAM": program_of(build),
        "UNINSTALLER": UNINSTALLER, "TITLE": shortcut_name(), "WINDOW_CLASS": window_class(),
        "PUBLISHER": publisher, "HOME": home, "COPYRIGHT": copyright_line,
        "UNINSTALL_KEY": uninstall_key(name), "UNINSTALL_ENTRIES": UNINSTALL_ENTRIES,
        "EXIT_RUNNING": str(EXIT_RUNNING), "SETUP_NAME": shlex.quote(setup.name),
        "UNINSTALLER_NAME": shlex.quote(uninstaller_name(build.top)),
    }
    if finalize:
        facts["FINALIZE_COMMAND"] = finalize
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        stage = work / "stage"
        for entry, data in entries:
            path = stage / entry
            if data is None:
                path.mkdir(parents=True, exist_ok=True)
            else:
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
        facts_file, files_file = work / "facts.nsh", work / "files.nsh"
        facts_file.write_text("".join(f"!define {key} {nsis_string(value)}\n"
                                      for key, value in facts.items()), encoding="utf-8-sig")
        files_file.write_text(nsis_lists(stage, entries), encoding="utf-8-sig")
        setup.unlink(missing_ok=True)
        run = subprocess.run(["makensis", "-NOCONFIG", "-V2", "-WX", "-INPUTCHARSET", "UTF8",
                              f"-DFACTS={facts_file}", f"-DFILES={files_file}", str(SCRIPT)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            setup.unlink(missing_ok=True)
            fail(f"makensis could not make {setup.name}:\n{run.stdout}{run.stderr}")
    return setup


def uninstall_key(name):
    """The uninstall entry under HKCU, named like the product (`name`, which winget calls the
    product code): one entry, whichever version and architecture wrote it."""
    return f"{UNINSTALL_ENTRIES}\\{name}"


def dpkg_query(*arguments):
    return subprocess.run(["dpkg-query", *arguments], check=True, capture_output=True,
                          text=True).stdout


def nsis_stub(architecture):
    """The file of NSIS's stub that the setup program of `architecture` starts with: in the
    folder of makensis's data (NSISDIR), Stubs/<compressor>-<target>."""
    info = subprocess.run(["makensis", "-HDRINFO"], capture_output=True, text=True).stdout
    match = re.search(r"\bNSISDIR=([^,\s]+)", info)
    if not match:
        fail("makensis -HDRINFO names no NSISDIR")
    return Path(match[1]) / "Stubs" / f"{COMPRESSOR}-{TARGETS[architecture]}"


def dep5_licence(copyright_file, source_path):
    """The licence that a machine-readable Debian copyright file states for the source file
    `source_path`: that of the last paragraph whose Files patterns match it."""
    licence = None
    for paragraph in copyright_file.read_text(encoding="utf-8").split("\n\n"):
        fields = re.match(r"Files:((?:.*\n?(?=[ \t]))*.*)\n(?:.*\n)*?License: (\S+)", paragraph)
        if fields and any(fnmatch.fnmatchcase(source_path, pattern)
                          for pattern in fields[1].split()):
            licence = fields[2]
    if licence is None:
        fail(f"{copyright_file} states no licence for {source_path}")
    return licence


def stub_facts(architecture):
    """(the Debian package of NSIS's stub, its version, its source and version, the SPDX
    expression of the NSIS code in a setup program and its uninstaller)."""
    stub = nsis_stub(architecture)
    package = dpkg_query("-S", str(stub)).split(": ", 1)[0]
    version, source, source_version = dpkg_query(
        "-W", "-f=${Version}\t${source:Package}\t${source:Version}", package).split("\t")
    copyright_file = Path("/usr/share/doc") / package / "copyright"
    terms = []
    for folder in NSIS_SOURCE_FOLDERS:
        debian = dep5_licence(copyright_file, folder + "file")
        if debian not in SPDX_OF_DEBIAN_LICENCE:
            fail(f"{copyright_file} states {debian} for NSIS's {folder}, which has no SPDX "
                 "identifier in packaging/installer.py")
        if SPDX_OF_DEBIAN_LICENCE[debian] not in terms:
            terms.append(SPDX_OF_DEBIAN_LICENCE[debian])
    return package, version, source, source_version, " AND ".join(terms)


def spdx_elements(setup, architecture, package_id, project, file_ids, download_location):
    """The setup program of `architecture` as a package of the zip's SPDX document, and its
    relationships: it holds the files of the zip (`file_ids`, with `project`, the zip's package,
    whose licence it takes) behind NSIS's stub. Returns (package, relationships)."""
    data = setup.read_bytes()
    package, version, source, source_version, nsis = stub_facts(architecture)
    element = {
        "SPDXID": package_id, "name": f"{project['name']} setup program",
        "versionInfo": project["versionInfo"], "packageFileName": setup.name,
        "supplier": project["supplier"], "downloadLocation": download_location,
        "filesAnalyzed": True,
        "packageVerificationCode": project["packageVerificationCode"],
        "checksums": [{"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()}],
        "licenseConcluded": f"{project['licenseConcluded']} AND {nsis}",
        "licenseDeclared": project["licenseDeclared"],
        "licenseComments": (
            f"It installs the files of {project['packageFileName']}, the same bytes, with an "
            f"uninstaller; both programs are NSIS's stub with its {COMPRESSOR} decompressor, "
            f"from the Debian package {package} {version} (source {source} {source_version}), "
            f"under {nsis} as Debian's copyright file of {package} states for "
            f"{' and '.join(NSIS_SOURCE_FOLDERS)}."),
        "copyrightText": project["copyrightText"], "primaryPackagePurpose": "INSTALL"}
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": package_id}]
    relationships += [{"spdxElementId": package_id, "relationshipType": "CONTAINS",
                       "relatedSpdxElement": file_id} for file_id in file_ids]
    return element, relationships

#!/usr/bin/env python3
"""The setup program of this build's architecture as a user and a package manager meet it, in one
new Wine prefix (a 32-bit one for x86) that the cases share, one after the other. A silent
install of an older version (packed in the test, with a library of other bytes and a file that
the newer one lacks) puts its zip's files into %LOCALAPPDATA%\\Programs, byte for byte; the
current version silently installed over it leaves one entry and the new files, and keeps a file
that the user added. The Start Menu shortcut is named with the main window's title and starts
the program with no arguments; the HKCU uninstall entry holds its values. The installed program
starts and shows its window. While it runs, a silent upgrade and a silent uninstall end with the
code that the winget manifest declares for it, the setup program asks to close it, and none of
them changes anything. The pages are in the user's language, Japanese or English, as NSIS's
language files word them. A silent uninstall, once the prefix's Wine server has ended, leaves
nothing of what was installed, in the files or the registry, but the user's file and its folder.
Afterwards the prefix's server is ended and the prefix and the server's folder are removed.

    installer_test.py BUILD_FOLDER SOURCE_FOLDER PLAIN_WINE...

PLAIN_WINE is Wine as a user runs it, with the settings that cmake/Wine.cmake states.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path, PureWindowsPath

# No cache of the shared module in the source tree.
sys.dont_write_bytecode = True
from release_checks import Packed, copy_of_build, run_tests

# A file that the user puts into the install folder, which uninstalling keeps.
USERS_FILE = ("notes.txt", b"the user's own notes\r\n")
# What the older version ships besides the current version's files.
OBSOLETE_FILE = ("obsolete.txt", b"a file of the older version alone\r\n")


class WinePrefix:
    """Every Wine command of this test: a new prefix of the build's architecture in the folder
    `folder`, its programs started with plain Wine as a user starts it (PLAIN_WINE, which states
    Wine's settings, cmake/Wine.cmake), the wait for its server, and the end, by the one clean-up
    of every test with prefixes of its own (wine/clean-up): the server ended, the prefix, the
    server's folder and `folder` removed."""

    def __init__(self, folder, plain_wine, sources):
        self.folder = Path(folder)
        self.prefix = self.folder / "prefix"
        self.prefix.mkdir()
        self.clean_up = Path(sources) / "wine" / "clean-up"
        # PLAIN_WINE is `env SETTING=VALUE... COMMAND...`: the settings, then what runs a program.
        assert plain_wine[0] == "env", plain_wine
        settings = {}
        at = 1
        while "=" in plain_wine[at]:
            name, value = plain_wine[at].split("=", 1)
            settings[name] = value
            at += 1
        self.loader = plain_wine[at:]
        # No menu entries of the user's desktop: the shortcut stays in the prefix, and so do the
        # desktop's folders, under the test's own folder.
        settings["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        self.environment = {
            **os.environ, **settings, "WINEPREFIX": str(self.prefix),
            "XDG_DATA_HOME": str(self.folder / "xdg-data"),
            "XDG_CONFIG_HOME": str(self.folder / "xdg-config")}

    def make(self):
        """Makes the prefix, with one server for the cases, which would otherwise start one, and
        Wine's services with it, for every program."""
        subprocess.run(["wineserver", "--persistent"], env=self.environment, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status, output, _ = self.run("wineboot", "-i")
        if status != 0:
            raise AssertionError(f"making the prefix failed:\n{output}")

    def command(self, program, arguments):
        return [*self.loader, str(program), *arguments]

    def run(self, program, *arguments, language=None):
        """Runs `program` (a Windows path, or a program of Wine's own) and returns its exit code
        and its output, then its error output, Wine's messages among them. Wine speaks
        `language` where one is given, else its own."""
        environment = {**self.environment,
                       **({"LANG": language, "LC_ALL": language} if language else {})}
        # Into files, not pipes: Wine's services, which the first program starts, inherit its
        # output and keep a pipe open as long as the server runs.
        with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
            status = subprocess.run(self.command(program, arguments), env=environment,
                                    stdout=stdout, stderr=stderr).returncode
            said, wine_said = [file.seek(0) or file.read().decode(errors="replace")
                               for file in (stdout, stderr)]
        said = said.replace("\r\n", "\n")
        return status, said + wine_said, said

    def start(self, program, *arguments, output):
        return subprocess.Popen(self.command(program, arguments), env=self.environment,
                                stdout=output, stderr=subprocess.STDOUT)

    def wait_for_server(self):
        """Returns once the prefix's server has ended, and with it every program of the
        prefix, such as the copy that an uninstaller starts of itself. The next program starts
        a server that ends seconds after the last program."""
        subprocess.run(["wineserver", "--wait"], env=self.environment, check=True)

    def end_server(self):
        subprocess.run(["wineserver", "--kill"], env=self.environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_server()

    def close(self):
        subprocess.run([str(self.clean_up), "--remove", str(self.folder)], check=True)

    def unix_path(self, windows_path):
        path = PureWindowsPath(windows_path)
        if path.drive.upper() == "Z:":
            return Path("/", *path.parts[1:])
        if path.drive.upper() != "C:":
            raise AssertionError(f"{windows_path} is on no drive of the prefix")
        return self.prefix.joinpath("drive_c", *path.parts[1:])

    @staticmethod
    def windows_path(unix_path):
        return "Z:" + str(Path(unix_path).resolve()).replace("/", "\\")

    def variable(self, name):
        """An environment variable as Windows programs in the prefix see it."""
        status, output, said = self.run("cmd", "/c", "echo", f"%{name}%")
        if status != 0:
            raise AssertionError(f"cmd could not say %{name}%:\n{output}")
        return said.strip()

    def registry(self, key):
        """The keys under `key` (HKCU\\...), each with its values, as reg export writes them."""
        export = self.prefix / "export.reg"
        status, _, _ = self.run("reg", "export", key, self.windows_path(export), "/y")
        if status != 0:
            return {}
        text = export.read_bytes().decode("utf-16")
        export.unlink()
        return parse_registry(text)


def parse_registry(text):
    """A .reg file's keys, each with its values: strings unquoted, DWORDs as numbers, the rest
    as written."""
    keys, values = {}, None
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            values = keys.setdefault(line[1:-1], {})
        elif values is not None and (line.startswith('"') or line.startswith("@")):
            match = re.fullmatch(r'(@|"(?:[^"\\]|\\.)*")=(.*)', line)
            name = "" if match[1] == "@" else re.sub(r"\\(.)", r"\1", match[1][1:-1])
            value = match[2]
            if value.startswith('"'):
                value = re.sub(r"\\(.)", r"\1", value[1:-1])
            elif value.startswith("dword:"):
                value = int(value[6:], 16)
            values[name] = value
    return keys


def read_shortcut(data):
    """A shell link (.lnk) file's target path, working folder and arguments, as its LinkInfo
    and StringData hold them (MS-SHLLINK)."""
    flags = int.from_bytes(data[0x14:0x18], "little")
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    target = None
    if flags & 0x2:  # HasLinkInfo
        info = data[at:at + int.from_bytes(data[at:at + 4], "little")]
        header_size = int.from_bytes(info[4:8], "little")
        if header_size >= 0x24:
            offset = int.from_bytes(info[0x1C:0x20], "little")
            target = info[offset:].decode("utf-16-le").split("\0", 1)[0]
        else:
            # In the ANSI code page, which is Japanese's in the prefix.
            offset = int.from_bytes(info[0x10:0x14], "little")
            target = info[offset:].split(b"\0", 1)[0].decode("cp932")
        at += len(info)
    strings = {}
    unicode = bool(flags & 0x80)
    for bit, name in ((0x4, "name"), (0x8, "relative path"), (0x10, "working folder"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = int.from_bytes(data[at:at + 2], "little")
            size = count * 2 if unicode else count
            raw = data[at + 2:at + 2 + size]
            # Up to a terminating zero, which Wine writes and counts.
            strings[name] = raw.decode("utf-16-le" if unicode else "cp932").split("\0", 1)[0]
            at += 2 + size
    return target, strings.get("working folder", ""), strings.get("arguments", "")


def nsis_caption(nsis_folder, language, name):
    """The setup program's caption as NSIS's language file of `language` words it."""
    lines = (nsis_folder / "Contrib" / "Language files" / f"{language}.nlf").read_text(
        encoding="utf-8-sig").splitlines()
    return lines[lines.index("# ^SetupCaption") + 1].replace("$(^Name)", name)


class SetupProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Where the clean-up of an interrupted run finds it (kelmira_wine_test, wine/lib.bash's
        # wine_temporary_folder); cleaned up also when setting up fails.
        work = Path(tempfile.mkdtemp(prefix="wine-temporary.",
                                     dir=os.environ.get("KELMIRA_WINE_TEMPORARY")))
        cls.wine = WinePrefix(work, cls.plain_wine, cls.sources)
        cls.addClassCleanup(cls.wine.close)
        cls.packed = Packed(cls.sources, cls.build, work / "dist")
        version = cls.packed.manifest["version"]
        older = "0.1.0"
        assert tuple(map(int, older.split("."))) < tuple(map(int, version.split("."))), version
        cls.older = Packed(cls.sources, copy_of_build(cls.build, work / "older", [OBSOLETE_FILE],
                                                      version=older), work / "older-dist")
        cls.name = cls.packed.top.split("-", 1)[0]
        cls.data = json.loads((cls.sources / "packaging" / "release.json").read_text())
        cls.title = re.search(r'kMainWindowTitle\[\] = L"([^"]*)"', (
            cls.sources / "shell" / "program_texts.h").read_text(encoding="utf-8"))[1]
        cls.wine.make()
        cls.folder = PureWindowsPath(cls.wine.variable("LOCALAPPDATA"), "Programs", cls.name)
        cls.program = cls.folder / next(name for name in cls.packed.manifest["files"]
                                        if name.endswith(".exe"))
        cls.start_menu = PureWindowsPath(cls.wine.variable("APPDATA"), "Microsoft", "Windows",
                                         "Start Menu", "Programs")
        cls.temp = cls.wine.unix_path(cls.wine.variable("TEMP"))
        cls.profile = cls.wine.prefix / "drive_c" / "users"
        cls.registry_before = cls.wine.registry("HKCU")
        cls.files_before = cls.profile_files()

    @classmethod
    def profile_files(cls):
        """Every file and folder under the prefix's users folder but the temporary folder,
        where NSIS's uninstaller leaves the empty folder of the copy that it runs."""
        return {path for path in cls.profile.rglob("*")
                if path != cls.temp and cls.temp not in path.parents}

    def setup(self, packed):
        return self.wine.windows_path(packed.output / f"{packed.top}-setup.exe")

    entries_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

    def entries(self):
        """The uninstall entries of the user's programs, by their keys' names."""
        return {key.rsplit("\\", 1)[1]: values
                for key, values in self.wine.registry(self.entries_key).items()
                if key != self.entries_key}

    def installed_files(self):
        folder = self.wine.unix_path(self.folder)
        return {str(path.relative_to(folder)).replace(os.sep, "/"): path.read_bytes()
                for path in sorted(folder.rglob("*")) if path.is_file()}

    def state(self):
        """What the install consists of: the folder's files, the entries, the shortcuts."""
        start_menu = self.wine.unix_path(self.start_menu)
        return (self.installed_files(), self.entries(),
                {path.name: path.read_bytes() for path in start_menu.glob("*.lnk")})

    def uninstaller(self):
        command = self.entries()[self.name]["QuietUninstallString"]
        match = re.fullmatch(r'"([^"]+)" /S', command)
        self.assertTrue(match, f"QuietUninstallString is {command}")
        return match[1]

    def assert_installed(self, packed, extra=()):
        files = self.installed_files()
        uninstaller = PureWindowsPath(self.uninstaller())
        self.assertEqual(uninstaller.parent, self.folder)
        expected = {**packed.files, **dict(extra)}
        self.assertIn(uninstaller.name, files)
        del files[uninstaller.name]
        self.assertEqual(sorted(files), sorted(expected))
        for name, data in expected.items():
            self.assertTrue(files[name] == data, f"{name} in the folder is not the zip's")

    def test_1_a_silent_install_puts_the_zips_files_into_the_users_programs_folder(self):
        status, output, _ = self.wine.run(self.setup(self.older), "/S")
        self.assertEqual(status, 0, output)
        self.assert_installed(self.older)
        self.assertEqual([(name, values["DisplayVersion"])
                          for name, values in self.entries().items()],
                         [(self.name, self.older.manifest["version"])])

    def test_2_an_upgrade_replaces_the_files_and_leaves_one_entry(self):
        self.wine.unix_path(self.folder / USERS_FILE[0]).write_bytes(USERS_FILE[1])
        status, output, _ = self.wine.run(self.setup(self.packed), "/S")
        self.assertEqual(status, 0, output)
        self.assert_installed(self.packed, [USERS_FILE])
        self.assertEqual([(name, values["DisplayVersion"])
                          for name, values in self.entries().items()],
                         [(self.name, self.packed.manifest["version"])])

    def test_3_the_shortcut_and_the_entry_hold_their_values(self):
        shortcuts = list(self.wine.unix_path(self.start_menu).glob("*.lnk"))
        self.assertEqual([path.name for path in shortcuts], [f"{self.title}.lnk"])
        program = str(self.program)
        self.assertEqual(read_shortcut(shortcuts[0].read_bytes()),
                         (program, str(self.folder), ""))
        uninstaller = self.uninstaller()
        # What Windows shows in its size column: NSIS's sum of the files, each in whole KiB.
        size = sum(-(-len(data) // 1024) for data in self.packed.files.values())
        self.assertEqual(self.entries()[self.name], {
            "DisplayName": self.name, "DisplayVersion": self.packed.manifest["version"],
            "DisplayIcon": program, "Publisher": self.data["publisher"],
            "URLInfoAbout": self.data["home"], "InstallLocation": str(self.folder),
            "UninstallString": f'"{uninstaller}"', "QuietUninstallString": f'"{uninstaller}" /S',
            "EstimatedSize": size, "NoModify": 1, "NoRepair": 1})

    def test_4_the_installed_program_starts_and_opens_its_main_window(self):
        probe = self.wine.windows_path(self.build / "bin" / "package_probe.exe")
        status, output, _ = self.wine.run(probe, str(self.program))
        self.assertEqual(status, 0, output)

    def test_5_while_the_program_runs_setup_and_uninstaller_stop_and_change_nothing(self):
        declared = re.search(r'InstallerReturnCode: (\d+)\n *ReturnResponse: "packageInUse"', next(
            (self.packed.output / "winget").glob("*.installer.yaml")).read_text())
        self.assertTrue(declared, "the winget manifest declares no code for a package in use")
        in_use = int(declared[1])
        self.assertNotEqual(in_use, 0)
        before = self.state()
        stop = self.wine.folder / "stop"
        log = self.wine.folder / "hold.log"
        probe = self.wine.windows_path(self.build / "bin" / "installer_probe.exe")
        with open(log, "wb") as output:
            holder = self.wine.start(probe, "hold", str(self.program),
                                     self.wine.windows_path(stop), output=output)
        try:
            while b"holding" not in log.read_bytes():
                self.assertIsNone(holder.poll(), log.read_text(errors="replace"))
                time.sleep(0.1)
            uninstaller = self.uninstaller()
            runs = {
                "silent setup": (self.setup(self.packed), "/S"),
                # In place (_?=), as the copy that the uninstaller starts of itself runs.
                "silent uninstall": (uninstaller, "/S", f"_?={self.folder}"),
                "setup": (probe, "answer", self.setup(self.packed))}
            for name, command in runs.items():
                status, output, _ = self.wine.run(*command)
                with self.subTest(run=name):
                    if name == "setup":
                        self.assertEqual(status, 0, output)
                        self.assertIn(f"exit: {in_use}\n", output)
                        self.assertRegex(output, rf"text: [^\n]*{re.escape(self.title)}")
                    else:
                        self.assertEqual(status, in_use, output)
                    self.assertTrue(self.state() == before, f"the {name} changed the install")
        finally:
            stop.write_bytes(b"")
            holder.wait()
        self.assertEqual(holder.returncode, 0, log.read_text(errors="replace"))

    def test_6_the_pages_are_in_the_users_language(self):
        nsis = re.search(r"\bNSISDIR=([^,\s]+)", subprocess.run(
            ["makensis", "-HDRINFO"], capture_output=True, text=True).stdout)[1]
        probe = self.wine.windows_path(self.build / "bin" / "installer_probe.exe")
        for locale, language in (("ja_JP.UTF-8", "Japanese"), ("C.UTF-8", "English")):
            with self.subTest(locale=locale):
                status, output, _ = self.wine.run(probe, "answer", self.setup(self.packed),
                                                  language=locale)
                self.assertEqual(status, 0, output)
                title = re.search(r"^title: (.*)$", output, re.MULTILINE)
                self.assertEqual(title[1].strip() if title else output,
                                 nsis_caption(Path(nsis), language, self.name))

    def test_7_a_silent_uninstall_leaves_nothing_but_the_users_file(self):
        users_file = self.wine.unix_path(self.folder / USERS_FILE[0])
        uninstaller = self.uninstaller()
        self.wine.end_server()
        status, output, _ = self.wine.run(uninstaller, "/S")
        self.assertEqual(status, 0, output)
        # The uninstaller runs a copy of itself and returns at once.
        self.wine.wait_for_server()
        self.assertEqual(self.installed_files(), {USERS_FILE[0]: USERS_FILE[1]})
        added = self.profile_files() - self.files_before
        self.assertEqual(added, {users_file, *(folder for folder in users_file.parents
                                               if self.profile in folder.parents
                                               and folder not in self.files_before)})
        # Wine's own keys change as programs run, so the registry is searched for what names the
        # install: its entry, its folder, the program's title.
        marks = [mark.lower() for mark in (self.name, str(self.folder), self.title)]
        registry = self.wine.registry("HKCU")
        left = [line for key, values in registry.items()
                for line in [key] + [f"{key}: {name}={value}" for name, value in values.items()]
                if any(mark in line.lower() for mark in marks)]
        self.assertFalse(left, "left in the registry:\n" + "\n".join(left))
        self.assertFalse(self.entries_key in registry and self.entries_key not in
                         self.registry_before, "the list of uninstall entries is left")


if __name__ == "__main__":
    # installer_test.py BUILD_FOLDER SOURCE_FOLDER PLAIN_WINE...
    SetupProgram.plain_wine = sys.argv[3:]
    del sys.argv[3:]
    run_tests(SetupProgram)

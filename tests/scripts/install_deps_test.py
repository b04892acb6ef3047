#!/usr/bin/env python3
"""What scripts/install-deps tells each kind of user, with stand-ins for sudo, apt-get, dpkg,
dpkg-query, locale, localedef and id at the front of PATH (nothing is installed, no real sudo
runs): nothing when all is there; to a user who may not use sudo, or has none, or has no
terminal for its password, why it stops, what is missing and the administrator's commands, and
never a wait for a password without a terminal; to a user whom sudo asks for a password, what
it installs (packages, i386, locale, the upgrades where apt can tell) before sudo asks; and the
installing commands, through sudo or as root, in their order.

    install_deps_test.py SOURCE_FOLDER
"""

import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
from stand_ins import StandIns, environment, on_terminal, run_tests, without_terminal

PROMPT = "[sudo] password for alice: "
REFUSAL = "Sorry, user alice may not run sudo on bookworm."
# What apt's simulation shows besides the new packages: two upgrades, the C library among them.
UPGRADES = ["libc6", "libc-bin"]

# How the stand-in sudo answers each kind of user: whether `sudo -n true` works, what `sudo -n -v`
# says (sudo answers it without a password where sudoers grants the user nothing), and whether the
# password that the user types on the terminal lets them in.
SUDO = {
    "no password": "",
    "password": "needs_password=true; rights=true",
    "wrong password": "needs_password=true; rights=false; refusal='Sorry, try again.'",
    "no rights": f"needs_password=true; rights=false; nothing_granted=true; refusal='{REFUSAL}'",
}
SUDO_BODY = r"""
needs_password=false rights=true nothing_granted=false refusal=""
%s
if [ "$1" = -n ]; then
    $needs_password || exit 0
    if [ "$2" = -v ] && $nothing_granted; then echo "$refusal" >&2; else
        echo "sudo: a password is required" >&2; fi
    exit 1
fi
if $needs_password && [ ! -e "$(dirname "$0")/passed" ]; then
    if ! { : </dev/tty; } 2>/dev/null; then
        echo "sudo: a terminal is required to read the password" >&2
        exit 1
    fi
    printf '[sudo] password for alice: ' >/dev/tty
    IFS= read -rs _ </dev/tty
    echo >/dev/tty
    if ! $rights; then echo "$refusal" >&2; exit 1; fi
    touch "$(dirname "$0")/passed"
fi
[ "$1" = -v ] || echo "ran as root: $*"
"""


class InstallDeps(unittest.TestCase):
    sources = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        listed = (self.sources / "scripts/debian-packages").read_text()
        self.packages = [line.split("#")[0].strip() for line in listed.splitlines()]
        self.packages = [package for package in self.packages if package]

    def run_install_deps(self, uid=1000, sudo="password", terminal=False, missing=(),
                         i386=True, locale=True, answers=(), forbidden=()):
        """install-deps as a user of `uid`, `sudo` being a kind of SUDO or None for none
        installed, on a machine that lacks the `missing` packages, and maybe dpkg's i386
        architecture and the Japanese locale. Returns (status, output, stand-ins)."""
        for package in missing:
            self.assertIn(package, self.packages)
        stand_ins = StandIns(Path(tempfile.mkdtemp(dir=self.folder.name)) / "bin")
        stand_ins.add("id", f'case "$1" in -u) echo {uid};; -un) echo alice;; *) exit 2;; esac\n')
        stand_ins.add("dpkg-query", f"""
case " {' '.join(missing)} " in *" ${{!#}} "*)
    echo "dpkg-query: no packages found matching ${{!#}}" >&2; exit 1;; esac
printf 'install ok installed'
""")
        stand_ins.add("dpkg", f'[ "$1" != --print-foreign-architectures ] || '
                              f'echo {"i386" if i386 else ""}\n')
        stand_ins.add("locale", "printf '%s\\n' C C.utf8 POSIX" +
                      (" ja_JP.utf8\n" if locale else "\n"))
        stand_ins.add("localedef", "")
        stand_ins.add("apt-get", f"""
[ "${{1:-}} ${{2:-}}" = "install -s" ] || exit 0
shift 2
echo "NOTE: This is only a simulation!"
for package in "$@"; do echo "Inst $package (1.0 Debian:12.8/stable [amd64])"; done
for package in {' '.join(UPGRADES)}; do
    echo "Inst $package [2.36-9+deb12u7] (2.36-9+deb12u9 Debian-Security:12 [amd64])"
done
""")
        if sudo is not None:
            stand_ins.add("sudo", SUDO_BODY % SUDO[sudo])
        env = environment(stand_ins.path(hidden=("sudo",) if sudo is None else ()))
        command = [str(self.sources / "scripts/install-deps")]
        if terminal:
            status, output = on_terminal(command, env, answers, forbidden)
        else:
            status, output = without_terminal(command, env)
        return status, output, stand_ins

    def missing_in_order(self, missing):
        return [package for package in self.packages if package in missing]

    def test_all_there_prints_nothing_and_asks_nobody(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                status, output, stand_ins = self.run_install_deps(uid=uid)
                self.assertEqual((status, output), (0, ""))
                self.assertEqual(stand_ins.calls("sudo") + stand_ins.calls("apt-get"), [])

    def test_without_root_rights_it_says_why_what_is_missing_and_the_administrators_commands(self):
        missing = ("xvfb", "wine32:i386")
        names = " ".join(self.missing_in_order(missing))
        may_not = ["Root rights are needed, and sudo is installed, but this user may not use it:",
                   "  " + REFUSAL]
        # (the user's sudo, whether there is a terminal, why it stops)
        cases = [
            (None, False, ["Root rights are needed, and sudo is not installed."]),
            ("no rights", False, may_not),
            ("no rights", True, may_not),
            ("password", False, ["Root rights are needed, and sudo would ask this user for a "
                                 "password, which it cannot without a terminal: run this "
                                 "command again from a terminal."]),
            ("wrong password", True, ["Root rights are needed, and sudo did not let this user "
                                      "run apt-get."]),
        ]
        for sudo, terminal, why in cases:
            with self.subTest(sudo=sudo, terminal=terminal):
                asks = sudo == "wrong password"
                status, output, stand_ins = self.run_install_deps(
                    sudo=sudo, terminal=terminal, missing=missing, i386=False, locale=False,
                    answers=[(PROMPT, b"not-the-password\n")] if asks else [],
                    forbidden=[] if asks else [PROMPT])
                self.assertEqual(status, 1, output)
                lines = output.splitlines()
                self.assertIn(why[0], lines, output)
                start = lines.index(why[0])
                self.assertEqual(lines[start:start + len(why)], why, output)
                for line in (f"Missing Debian packages: {names}",
                             "Missing dpkg architecture: i386 (for wine32:i386)",
                             "Missing locale: ja_JP.UTF-8"):
                    self.assertIn(line, lines[start:], output)
                self.assertIn("Ask an administrator to run, as root:", lines, output)
                self.assertEqual(lines[lines.index("Ask an administrator to run, as root:"):], [
                    "Ask an administrator to run, as root:",
                    "  dpkg --add-architecture i386",
                    f"  apt-get update && apt-get install -y {names}",
                    "  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8",
                    "Then run this command again."], output)
                # Nothing ran as root, and sudo asked for a password only where there was a
                # terminal to ask on and sudo had not said no already.
                self.assertNotIn("ran as root", output)
                asked = [call for call in stand_ins.calls("sudo")
                         if not call.startswith("sudo -n ")]
                self.assertEqual(asked, ["sudo -v"] if sudo == "wrong password" else [], output)
                self.assertEqual(output.count(PROMPT), len(asked), output)

    def test_it_installs_as_root_or_through_sudo_saying_what_before_sudo_asks(self):
        missing = ("xvfb", "wine32:i386")
        names = " ".join(self.missing_in_order(missing))
        upgrades = ["apt also upgrades 2 installed packages, to pending versions that the new "
                    "ones need, the C library (libc6) among them:", "  " + " ".join(UPGRADES)]
        # (the user's id, sudo, terminal, whether dpkg has i386 already)
        cases = [(0, None, False, False), (1000, "no password", False, False),
                 (1000, "password", True, False), (1000, "password", True, True)]
        for uid, sudo, terminal, i386 in cases:
            with self.subTest(uid=uid, sudo=sudo, i386=i386):
                asks = sudo == "password"
                status, output, stand_ins = self.run_install_deps(
                    uid=uid, sudo=sudo, terminal=terminal, missing=missing, i386=i386,
                    locale=False, answers=[(PROMPT, b"the-password\n")] if asks else [])
                self.assertEqual(status, 0, output)
                lines = output.splitlines()
                # Root's commands in their order, each once; apt's simulation runs as the user.
                as_root = ([] if i386 else ["dpkg --add-architecture i386"]) + [
                    "apt-get update",
                    f"env DEBIAN_FRONTEND=noninteractive apt-get install -y {names}",
                    "localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"]
                if uid == 0:
                    ran = [call for call in stand_ins.calls()
                           if call.split(" ")[0] in ("dpkg", "apt-get", "localedef")
                           and call != "dpkg --print-foreign-architectures"
                           and not call.startswith("apt-get install -s ")]
                    as_root = [command.replace("env DEBIAN_FRONTEND=noninteractive ", "")
                               for command in as_root]
                    self.assertEqual(stand_ins.calls("sudo"), [])
                else:
                    ran = [line[len("ran as root: "):] for line in lines
                           if line.startswith("ran as root: ")]
                self.assertEqual(ran, as_root, output)
                self.assertIn(f"Installing 2 Debian packages and what they need: {names}", lines)
                self.assertEqual(lines.count(upgrades[0]), 2 if asks and i386 else 1, output)
                self.assertEqual(output.count(PROMPT), 1 if asks else 0, output)
                if not asks:
                    continue
                # Before sudo asks: the packages, the architecture, the locale, and the
                # upgrades, which apt can tell only once i386 is there.
                told = output[:output.index(PROMPT)].splitlines()
                self.assertIn(f"Missing Debian packages: {names}", told, output)
                self.assertIn("Missing locale: ja_JP.UTF-8", told, output)
                if i386:
                    self.assertNotIn("Missing dpkg architecture: i386 (for wine32:i386)", told)
                    self.assertEqual(told[-2:], upgrades, output)
                else:
                    self.assertIn("Missing dpkg architecture: i386 (for wine32:i386)", told)
                    self.assertIn("Once i386 is added, apt may also upgrade installed packages "
                                  "that have pending updates, the C library among them where "
                                  "it has one.", told, output)


if __name__ == "__main__":
    run_tests(InstallDeps)

"""What the tests of scripts/ share: stand-in commands, written for each case into a folder at
the front of PATH, which log each call; and running a command as a person does, on a terminal
of its own (a pseudo-terminal) or without one, answering and interrupting it at the lines it
prints. Standard library only."""

import os
import pty
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

# A guard against a hang, far above what any case takes: never a measure of speed.
HANG_GUARD_SECONDS = 120
# How long what is left of a run may take to end when told to, before it is killed.
GRACE_SECONDS = 30


def run_tests(test_case):
    """Runs `test_case` with `sources` from the command line: test.py SOURCE_FOLDER."""
    import unittest

    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} SOURCE_FOLDER")
    test_case.sources = Path(sys.argv[1]).resolve()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(test_case)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


class StandIns:
    """A folder of stand-in commands. Each is a bash script that first logs its name and
    arguments, one call a line, to `log`."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.log = self.folder / "calls.log"
        self.log.touch()

    def add(self, name, body):
        script = self.folder / name
        script.write_text("#!/bin/bash\nset -euo pipefail\n"
                          f'echo "{name} $*" >>"{self.log}"\n' + body)
        script.chmod(0o755)

    def calls(self, name=None):
        lines = self.log.read_text().splitlines()
        return [line for line in lines if name is None or line.split(" ")[0] == name]

    def path(self, hidden=()):
        """PATH with the stand-ins first, then the system's commands. A command named in
        `hidden` is left out, as on a machine that lacks it: the system's folders are then
        replaced by one folder of links to all their other commands."""
        system = os.environ["PATH"].split(os.pathsep)
        if hidden:
            links = self.folder.parent / (self.folder.name + "-system")
            links.mkdir(exist_ok=True)
            for folder in system:
                if not os.path.isdir(folder):
                    continue
                for entry in os.scandir(folder):
                    target = links / entry.name
                    if entry.name not in hidden and not target.exists() and \
                            os.access(entry.path, os.X_OK) and not entry.is_dir():
                        target.symlink_to(entry.path)
            system = [str(links)]
        return os.pathsep.join([str(self.folder)] + system)


def without_terminal(argv, env):
    """Runs argv in a session of its own with no controlling terminal and no input, as from a
    service or a pipeline; returns (status, output): standard output and error in one."""
    done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, start_new_session=True, text=True,
                          timeout=HANG_GUARD_SECONDS)
    return done.returncode, done.stdout


def on_terminal(argv, env, answers=(), forbidden=()):
    """Runs argv on a terminal of its own, which is its controlling terminal (/dev/tty): what it
    writes there, to standard output and to standard error lands in one transcript in the order
    written, as a person sees it. `answers` are (line, keys) pairs, in order: once the transcript
    holds `line` after the previous answer, `keys` are typed (b"\\x03" is Ctrl-C). A `forbidden`
    line, such as a question that must not come, ends the run at once and fails. Returns
    (status, transcript), the status negative for a signal; the transcript's line ends are \\n."""
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            # As a person's shell starts a command: Python ignores SIGPIPE, and a test run in
            # the background of a shell without job control ignores SIGINT and SIGQUIT; what is
            # ignored stays ignored across exec, and the shell run here could not even trap it.
            for number in (signal.SIGPIPE, signal.SIGINT, signal.SIGQUIT):
                signal.signal(number, signal.SIG_DFL)
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    transcript = b""
    answered_up_to = 0
    pending = list(answers)
    give_up = time.monotonic() + HANG_GUARD_SECONDS
    def fail(why):
        end_group(pid)
        os.waitpid(pid, 0)
        raise AssertionError(f"{argv} {why}; its transcript:\n{transcript.decode()}")

    while True:
        left = give_up - time.monotonic()
        if left <= 0:
            fail(f"still ran after {HANG_GUARD_SECONDS} s, waiting for {pending[:1]}")
        ready, _, _ = select.select([terminal], [], [], left)
        if not ready:
            continue
        try:
            data = os.read(terminal, 4096)
        except OSError:  # EIO: every process that held the terminal has closed it
            data = b""
        if not data:
            break
        transcript += data
        for line in forbidden:
            if line.encode() in transcript:
                fail(f"printed {line!r}, which it must not")
        while pending:
            line, keys = pending[0]
            found = transcript.find(line.encode(), answered_up_to)
            if found < 0:
                break
            answered_up_to = found + len(line)
            os.write(terminal, keys)
            pending.pop(0)
    os.close(terminal)
    # Whatever of the run outlived it ends too: its group, while the command's number is still
    # held by its unreaped end, so that no other group can have taken it.
    os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
    end_group(pid)
    _, status = os.waitpid(pid, 0)
    text = transcript.decode(errors="replace").replace("\r\n", "\n")
    if pending:
        raise AssertionError(f"{argv} ended before it printed {pending[0][0]!r}; its "
                             f"transcript:\n{text}")
    return os.waitstatus_to_exitcode(status), text


def end_group(group):
    """Ends the processes of the group `group`, whose leader is the caller's child: first with
    SIGTERM, so that a server such as xvfb-run's Xvfb, still ending by the Ctrl-C, removes its lock
    and socket from /tmp as it ends; then, after GRACE_SECONDS, with SIGKILL."""
    try:
        os.killpg(group, signal.SIGTERM)
    except ProcessLookupError:
        return
    give_up = time.monotonic() + GRACE_SECONDS
    while group_members(group) and time.monotonic() < give_up:
        time.sleep(0.05)
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def group_members(group):
    """The live processes of the group `group` but its leader."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == group:
            continue
        try:
            stat = Path("/proc", entry, "stat").read_text()
        except OSError:
            continue
        # After the command's name, in parentheses: the state, the parent, the group.
        state, _, process_group = stat.rsplit(")", 1)[1].split()[:3]
        if int(process_group) == group and state != "Z":
            members.append(int(entry))
    return members


def environment(path, **settings):
    """The test's own environment with PATH and the given variables set, and no display."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")}
    env.update(settings, PATH=path, LC_ALL="C.UTF-8")
    return env

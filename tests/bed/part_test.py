#!/usr/bin/env python3
"""What part.py promises the test bed: a line at least every 5 s while a part runs, the end of
its log when it passes, its whole log and its status when it fails, and its command ended when
it is ended, whenever that is: while the command starts, and while the main loop holds the lock
of the command's wait (part_races.py holds each of these moments open for the signal).

    part_test.py [PART_PY [PART_RACES_PY]]
"""

import os
import queue
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PART = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "part.py")
RACES = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "part_races.py")
# Only what a hang would reach: part.py answers within a fraction of a second.
HANG_S = 60


def run_part(folder, *command):
    log = os.path.join(folder, "part.log")
    done = subprocess.run([sys.executable, PART, "example", log, *command], capture_output=True,
                          text=True, timeout=HANG_S)
    return done.returncode, done.stdout.splitlines()


def has_ended(process_fd):
    return bool(select.select([process_fd], [], [], 0)[0])


class Lines:
    """The lines of a stream as they come, read beside the test: a hang of the writer fails the
    test instead of stopping it."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        self.stream = stream
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.stream:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def close(self):
        """Once the writer has ended."""
        self.reader.join(HANG_S)
        self.stream.close()

    def next(self):
        """The next line; None at the stream's end, or if none comes within HANG_S."""
        try:
            return self.lines.get(timeout=HANG_S)
        except queue.Empty:
            return None


class RacedPart:
    """part.py under part_races.py, its output read line by line, its command watched."""

    def __init__(self, test, race, *command):
        to_test, from_part = os.pipe()
        from_test, to_part = os.pipe()
        self.process = subprocess.Popen(
            [sys.executable, RACES, race, PART, "example", os.path.join(test.folder, "part.log"),
             *command], stdout=subprocess.PIPE, text=True, pass_fds=(from_part, from_test),
            env=dict(os.environ, PART_RACE_SAY=str(from_part), PART_RACE_HEAR=str(from_test)))
        os.close(from_part)
        os.close(from_test)
        self.said = Lines(os.fdopen(to_test))
        self.output = Lines(self.process.stdout)
        self.to_part = os.fdopen(to_part, "w", buffering=1)
        self.command_fd = None
        test.addCleanup(self.end)

    def hear(self, expected):
        """Whether part_races.py says `expected` next; "started" also names the command."""
        line = (self.said.next() or "").split()
        if line[:1] != [expected]:
            return False
        if expected == "started":
            try:
                self.command_fd = os.pidfd_open(int(line[1]))
            except ProcessLookupError:
                pass  # already ended and waited for
        return True

    def go_on(self):
        try:
            self.to_part.write("go\n")
        except BrokenPipeError:
            pass  # part.py has ended

    def command_ended(self):
        return self.command_fd is None or has_ended(self.command_fd)

    def output_until(self, predicate):
        """part.py's lines of output up to the first for which `predicate` holds; None if its
        output ends first."""
        lines = []
        while True:
            line = self.output.next()
            if line is None:
                return None
            lines.append(line)
            if predicate(line):
                return lines

    def rest_of_output(self):
        lines = []
        for line in iter(self.output.next, None):
            lines.append(line)
        return lines

    def end(self):
        try:
            self.to_part.close()
        except BrokenPipeError:
            pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.said.close()
        self.output.close()
        if self.command_fd is not None:
            if not has_ended(self.command_fd):
                signal.pidfd_send_signal(self.command_fd, signal.SIGKILL)
            os.close(self.command_fd)


class PartTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def fifo(self, name):
        path = os.path.join(self.folder, name)
        os.mkfifo(path)
        return path

    def test_a_long_part_says_how_far_it_is_every_5_s(self):
        # The command goes on until the test has read two lines of progress that show its output.
        go = self.fifo("go")
        part = RacedPart(self, "after-start", "sh", "-c", 'echo first step; read line < "$0"', go)
        self.assertTrue(part.hear("starting") and part.hear("started"))
        part.go_on()
        progress = []

        def shows_progress(line):
            if line.startswith("example: ") and line.endswith(" s, first step"):
                progress.append(int(line.split()[1]))
            return len(progress) == 2

        lines = part.output_until(shows_progress)
        self.assertIsNotNone(lines, "part.py ended, or went silent, while its command ran")
        self.assertLess(progress[0], progress[1], lines)
        with open(go, "w") as command_input:
            command_input.write("done\n")
        lines += part.rest_of_output()
        self.assertEqual(part.process.wait(timeout=HANG_S), 0, lines)
        self.assertTrue(lines[-2].startswith("example: passed after "), lines)
        self.assertEqual(lines[-1], "    first step")

    def test_a_passing_part_shows_the_end_of_its_log(self):
        status, lines = run_part(self.folder, "sh", "-c", "seq 1 9")
        self.assertEqual(status, 0, lines)
        self.assertEqual(lines[-4:], ["    6", "    7", "    8", "    9"])

    def test_a_failing_part_shows_its_whole_log_and_status(self):
        status, lines = run_part(self.folder, "sh", "-c", "seq 1 50; echo broken >&2; exit 3")
        self.assertEqual(status, 3, lines)
        self.assertTrue(any(line.startswith("example: FAILED with status 3 after ")
                            for line in lines), lines)
        self.assertEqual(lines[-51:], [str(n) for n in range(1, 51)] + ["broken"])

    def expect_ended_with_its_command(self, part, signum):
        try:
            status = part.process.wait(timeout=HANG_S)
        except subprocess.TimeoutExpired:
            self.fail(f"part.py did not end within {HANG_S} s of {signum.name}")
        self.assertEqual(status, 128 + signum, "part.py did not end by its own handler")
        self.assertTrue(part.command_ended(), "the command ran on after its part had ended")

    def test_ending_the_part_ends_its_command(self):
        # (race, signal): sent once part.py has said its first line, or while the command
        # starts, held open before and after its start, or while the main loop's wait holds the
        # command's wait lock.
        cases = [("after-start", signal.SIGTERM, "first line"),
                 ("after-start", signal.SIGINT, "first line"),
                 ("before-start", signal.SIGTERM, "starting"),
                 ("after-start", signal.SIGTERM, "started"),
                 ("wait-lock", signal.SIGTERM, "first line"),
                 ("wait-lock", signal.SIGINT, "first line")]
        for race, signum, moment in cases:
            with self.subTest(race=race, signal=signum.name, moment=moment):
                part = RacedPart(self, race, "sleep", "600")
                self.assertTrue(part.hear("starting"))
                if moment == "starting":
                    part.process.send_signal(signum)
                    part.go_on()
                self.assertTrue(part.hear("started") or moment == "starting")
                if moment == "started":
                    part.process.send_signal(signum)
                    part.go_on()
                elif moment == "first line":
                    part.go_on()
                    self.assertTrue(part.output_until(lambda line: True))
                    part.process.send_signal(signum)
                self.expect_ended_with_its_command(part, signum)

    def test_a_second_signal_kills_a_command_that_outlives_the_first(self):
        ready = self.fifo("ready")
        part = RacedPart(self, "after-start", "sh", "-c",
                         "trap '' TERM; echo > \"$0\"; exec sleep 600", ready)
        self.assertTrue(part.hear("starting") and part.hear("started"))
        part.go_on()
        with open(ready) as command_output:
            command_output.readline()
        part.process.send_signal(signal.SIGTERM)
        self.assertTrue(part.output_until(lambda line: "ending its command" in line),
                        "part.py did not say that it ends its command")
        self.assertFalse(part.command_ended(), "the command did not outlive SIGTERM")
        part.process.send_signal(signal.SIGTERM)
        self.expect_ended_with_its_command(part, signal.SIGTERM)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

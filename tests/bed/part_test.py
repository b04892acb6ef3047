#!/usr/bin/env python3
"""What part.py promises the test bed: a line at least every 5 s while a part runs, the end of
its log when it passes, its whole log and its status when it fails, and its command ended when
it is ended.

    part_test.py [PART_PY]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PART = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "part.py")


def run_part(folder, *command):
    log = os.path.join(folder, "part.log")
    done = subprocess.run([sys.executable, PART, "example", log, *command], capture_output=True,
                          text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


class PartTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def test_a_long_part_says_how_far_it_is_every_5_s(self):
        status, lines = run_part(self.folder, "sh", "-c", "echo first step; sleep 11")
        self.assertEqual(status, 0, lines)
        progress = [line for line in lines if line.startswith("example: ") and " s, " in line]
        self.assertGreaterEqual(len(progress), 2, lines)
        self.assertIn("first step", progress[0])
        self.assertTrue(lines[-2].startswith("example: passed after "), lines)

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

    def test_ending_the_part_ends_its_command(self):
        log = os.path.join(self.folder, "part.log")
        marker = os.path.join(self.folder, "still-running")
        part = subprocess.Popen([sys.executable, PART, "example", log, "sh", "-c",
                                 f"sleep 3; touch {marker}"], stdout=subprocess.DEVNULL)
        time.sleep(1)
        part.send_signal(signal.SIGTERM)
        self.assertEqual(part.wait(timeout=10), 128 + signal.SIGTERM)
        time.sleep(3)
        self.assertFalse(os.path.exists(marker), "the command ran on after its part had ended")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

#!/usr/bin/env python3
"""What run.py shows of a test bed's run: progress and results without CTest's verbose lines, and
after a failure, at the end and once, the log of what failed and the commands that re-run just
that, which work as printed. The bed here is a small one made of the real bed's parts
(BedParts.cmake) and presets: the display check, and a suite with one planted failing test, in
place of a Windows build. A display that cannot start (Xvfb missing from PATH) stands at its end
the same way, once, and the suite does not run.

    run_test.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run import bed_build_folder  # noqa: E402
HANG_S = 300
VERBOSE = ("Test command:", "Working Directory:", "Test timeout computed to be:",
           "UpdateCTestConfiguration", '--rerun-failed --output-on-failure"')
RERUN_HEADING = "== To re-run just what failed:"

BED = """\
    cmake_minimum_required(VERSION 3.25)
    project(PlantedBed LANGUAGES NONE)
    enable_testing()
    include({here}/BedParts.cmake)
    kelmira_display_check()
    kelmira_wine_suite(planted {suite} planted)
"""
# A suite like a Windows build's: a target wine-prefix, a test that passes, and one that fails
# while the file `broken` is there.
SUITE = """\
    cmake_minimum_required(VERSION 3.25)
    project(Planted LANGUAGES NONE)
    enable_testing()
    add_custom_target(wine-prefix)
    add_test(NAME Planted.Passes COMMAND true)
    add_test(NAME Planted.FailsWhileBroken
             COMMAND sh -c "if [ -e broken ]; then echo planted failure; exit 1; fi"
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
"""
SUITE_PRESETS = """\
    {
      "version": 6,
      "configurePresets": [
        {"name": "planted", "generator": "Ninja", "binaryDir": "${sourceDir}/build"}
      ],
      "buildPresets": [{"name": "planted", "configurePreset": "planted"}],
      "testPresets": [
        {"name": "planted", "configurePreset": "planted", "output": {"outputOnFailure": true}}
      ]
    }
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(textwrap.dedent(text))


def path_without(program):
    """A PATH of links to every program of /usr/bin but `program`."""
    folder = tempfile.mkdtemp()
    for name in os.listdir("/usr/bin"):
        if name != program:
            os.symlink(os.path.join("/usr/bin", name), os.path.join(folder, name))
    return folder


class RunTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.bed = os.path.join(cls.work, "tests", "bed")
        cls.suite = os.path.join(cls.work, "planted")
        write(os.path.join(cls.bed, "CMakeLists.txt"), BED.format(here=HERE, suite=cls.suite))
        shutil.copy(os.path.join(HERE, "CMakePresets.json"), cls.bed)
        write(os.path.join(cls.suite, "CMakeLists.txt"), SUITE)
        write(os.path.join(cls.suite, "CMakePresets.json"), SUITE_PRESETS)
        cls.no_xvfb = path_without("Xvfb")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)
        shutil.rmtree(cls.no_xvfb)

    def setUp(self):
        # Each case starts from a bed that has not run.
        for build in (bed_build_folder(self.bed), os.path.join(self.suite, "build")):
            shutil.rmtree(build, ignore_errors=True)
        self.broken = os.path.join(self.suite, "broken")
        open(self.broken, "w").close()

    def run_bed(self, path=None):
        env = dict(os.environ, PATH=path or os.environ["PATH"])
        done = subprocess.run([sys.executable, os.path.join(HERE, "run.py"), self.bed], env=env,
                              capture_output=True, text=True, timeout=HANG_S)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stderr, "")
        lines = done.stdout.splitlines()
        for line in lines:
            self.assertFalse(any(verbose in line for verbose in VERBOSE), line)
        self.assertIn(RERUN_HEADING, lines)
        return lines

    def rerun(self, lines):
        """Each command that the run printed, as printed; their output and whether all passed."""
        commands = [line[4:] for line in lines[lines.index(RERUN_HEADING) + 1:]]
        self.assertTrue(commands and all(line.startswith("    cd ") for line in
                                         lines[lines.index(RERUN_HEADING) + 1:]), lines)
        # From a folder of no project: each command names its own.
        done = [subprocess.run(command, shell=True, capture_output=True, text=True,
                               cwd=self.work, timeout=HANG_S) for command in commands]
        return ("".join(each.stdout + each.stderr for each in done),
                all(each.returncode == 0 for each in done))

    def test_a_failed_test_ends_the_output_with_its_log_and_a_command_that_reruns_just_it(self):
        lines = self.run_bed()
        summary = lines.index("== Failed: planted.test")
        self.assertTrue(any(": planted.test: FAILED with status " in line
                            for line in lines[:summary]), lines)
        self.assertNotIn("planted failure", "\n".join(lines[:summary]))
        self.assertEqual("\n".join(lines[summary:]).count("planted failure"), 1, lines)
        self.assertIn("planted.test: its log", lines[summary + 1])
        # Run as printed: the planted test alone, failing, then passing once mended.
        said, passed = self.rerun(lines)
        self.assertFalse(passed, said)
        self.assertIn("Planted.FailsWhileBroken", said)
        self.assertNotIn("Planted.Passes", said)
        os.remove(self.broken)
        said, passed = self.rerun(lines)
        self.assertTrue(passed, said)
        self.assertIn("Planted.FailsWhileBroken", said)
        self.assertNotIn("Planted.Passes", said)

    def test_a_display_that_cannot_start_ends_the_output_once_and_no_suite_runs(self):
        lines = self.run_bed(self.no_xvfb)
        with open(os.path.join(bed_build_folder(self.bed), "logs", "bed.display.log")) as log:
            message = [line for line in log.read().splitlines() if line.strip()]
        self.assertTrue(message)
        summary = lines.index("== Failed: bed.display")
        self.assertEqual(lines[summary + 1].split(":")[0], "== bed.display")
        self.assertEqual(lines[summary + 2:summary + 2 + len(message)], message)
        for line in message:
            self.assertEqual(lines.count(line), 1, f"{line!r} not once in {lines}")
        self.assertEqual(lines[summary + 2 + len(message):lines.index(RERUN_HEADING)],
                         ["== Not run, as what they need failed: planted.test"])
        self.assertNotIn("Planted.", "\n".join(lines))
        # With Xvfb back and the test mended, the command runs the check and the suite.
        os.remove(self.broken)
        said, passed = self.rerun(lines)
        self.assertTrue(passed, said)
        self.assertIn("bed.display", said)
        self.assertIn("planted.test", said)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

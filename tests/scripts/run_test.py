#!/usr/bin/env python3
"""What scripts/run tells a user and how a run ends, with stand-ins at the front of PATH for
what install-deps asks (all is installed) and for cmake and ninja, whose run target stands in
for the tool: it says where its window is open, then waits until it is ended, and prints what
ninja prints for an interrupted target. Without a display, scripts/run builds nothing and prints a
hint that says what the user will and will not see and how to end the run; that hint's command,
on a terminal, runs the tool on xvfb-run's virtual display, and Ctrl-C ends it with the run's
own line, not ninja's. A tool that ends by itself ends the run as it is, and one that fails with
a line that says so.

    run_test.py SOURCE_FOLDER
"""

import re
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
from stand_ins import StandIns, environment, on_terminal, run_tests, without_terminal

OPEN = "The window is open on display "
ENDED_BY_CTRL_C = "Ended by Ctrl-C: the tool has ended."
FAILED = "The tool ended with a failure: what Wine printed above says why."
# What ninja prints when the target that it runs is interrupted, or fails.
NINJA = 'echo "FAILED: shell/CMakeFiles/run"; echo "ninja: build stopped: {}."'
# How the stand-in for ninja's run target ends: the tool waiting until it is ended, its window
# closed, or failing.
TOOLS = {
    "waits": 'trap \'kill "$sleeper"; '
             f"{NINJA.format('interrupted by user')}; exit 1' INT TERM\n"
             f'sleep infinity &\nsleeper=$!\necho "{OPEN}$DISPLAY"\nwait\n',
    "closed": f'echo "{OPEN}$DISPLAY"\n',
    "fails": f'echo "{OPEN}$DISPLAY"\necho "wine: could not load WndKelmira.exe" >&2\n'
             f"{NINJA.format('subcommand failed')}\nexit 1\n",
}

class Run(unittest.TestCase):
    sources = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def stand_ins(self, tool):
        stand_ins = StandIns(Path(tempfile.mkdtemp(dir=self.folder.name)) / "bin")
        stand_ins.add("dpkg-query", "printf 'install ok installed'\n")
        stand_ins.add("dpkg", "echo i386\n")
        stand_ins.add("locale", "printf '%s\\n' C POSIX ja_JP.utf8\n")
        stand_ins.add("ninja", TOOLS[tool])
        stand_ins.add("cmake", """
case "$*" in
"--preset gcc" | "--build --preset gcc") ;;
"--build --preset gcc --target run -- --quiet")
    # As the real one does, it ends by the Ctrl-C itself, while ninja prints on its way out.
    trap 'trap - INT; kill -INT $$' INT
    ninja || exit;;
*) echo "stand-in cmake: unexpected arguments: $*" >&2; exit 2;;
esac
""")
        return stand_ins

    def test_without_a_display_it_says_what_the_user_will_see_and_how_the_run_ends(self):
        run = str(self.sources / "scripts/run")
        stand_ins = self.stand_ins("waits")
        env = environment(stand_ins.path())
        status, hint = without_terminal([run], env)
        self.assertEqual(status, 1, hint)
        self.assertEqual(stand_ins.calls("cmake"), [], "it built before it looked for a display")
        words = " ".join(hint.split())
        for told in ("run this on a desktop", "virtual display that nobody sees",
                     "nobody can see, click or close the window", "Ctrl-C ends it"):
            self.assertIn(told, words)
        command = hint.splitlines()[-1]
        self.assertEqual(command, f"  {self.sources}/scripts/install-deps && xvfb-run -a -s "
                                  f"'-screen 0 1280x1024x24' {run}", hint)

        # The hint's command as the user runs it: once the window is open, Ctrl-C. xvfb-run,
        # ended by it too, leaves its folder of an X authority file in TMPDIR: the test's own.
        env["TMPDIR"] = self.folder.name
        status, transcript = on_terminal(["bash", "-c", command], env, [(OPEN, b"\x03")])
        self.assertNotEqual(status, 0, transcript)
        opened = re.search(f"^{OPEN}(:[0-9]+)\n", transcript, re.MULTILINE)
        self.assertTrue(opened, f"not on xvfb-run's display:\n{transcript}")
        # The terminal shows the Ctrl-C as ^C, and the run's line follows.
        self.assertEqual(transcript[opened.end():], f"^C{ENDED_BY_CTRL_C}\n", transcript)
        self.assertEqual(stand_ins.calls("cmake"), [
            "cmake --preset gcc", "cmake --build --preset gcc",
            "cmake --build --preset gcc --target run -- --quiet"])

    def test_the_run_ends_as_the_tool_does(self):
        # (how the tool ends, what is typed once its window is open, the run's status, what
        # follows the tool's first line)
        cases = [("closed", None, 0, ""),
                 ("waits", b"\x03", 130, f"^C{ENDED_BY_CTRL_C}\n"),
                 ("fails", None, 1, "wine: could not load WndKelmira.exe\n"
                                    "FAILED: shell/CMakeFiles/run\n"
                                    f"ninja: build stopped: subcommand failed.\n{FAILED}\n")]
        for tool, keys, expected_status, after in cases:
            with self.subTest(tool=tool):
                env = environment(self.stand_ins(tool).path(), DISPLAY=":desktop")
                status, transcript = on_terminal([str(self.sources / "scripts/run")], env,
                                                 [(OPEN, keys)] if keys else [])
                self.assertEqual(status, expected_status, transcript)
                self.assertIn(f"{OPEN}:desktop\n", transcript)
                self.assertEqual(transcript.split(f"{OPEN}:desktop\n", 1)[1], after, transcript)

if __name__ == "__main__":
    run_tests(Run)

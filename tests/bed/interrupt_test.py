#!/usr/bin/env python3
"""What scripts/test says when it is interrupted: that its processes ended only once none of its
run's process group is left, and otherwise which of them still run. A copy of the command runs
with stand-ins for what it starts (install-deps, and the test bed's run.py, which starts one
process of the group and says its number).

    interrupt_test.py
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HANG_S = 120
# The stand-in for run.py: one process of the run's group, which says its number and lasts, with
# the signal dispositions that DISPOSITIONS sets, and the stand-in waiting for it.
RUN_STAND_IN = """#!/bin/sh
sh -c "$DISPOSITIONS"' echo $$ > "$0"; exec sleep 600' "$(dirname "$0")/ready" &
wait
"""


def write(path, text, mode=0o755):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, mode)


class InterruptTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        scripts = os.path.join(self.root, "scripts")
        os.makedirs(scripts)
        for name in ("test", "lib.bash"):
            shutil.copy2(os.path.join(REPOSITORY, "scripts", name), scripts)
        write(os.path.join(scripts, "install-deps"), "#!/bin/sh\nexit 0\n")
        write(os.path.join(self.root, "tests", "bed", "run.py"), RUN_STAND_IN)
        os.mkfifo(os.path.join(self.root, "tests", "bed", "ready"))

    def interrupt(self, dispositions, signum):
        """Runs the copy, interrupts it once its run's process has started; returns its status,
        its error output, and the descriptor of that process."""
        # Into a file: a process left behind would hold a pipe open.
        said = tempfile.TemporaryFile("w+")
        self.addCleanup(said.close)
        command = subprocess.Popen([os.path.join(self.root, "scripts", "test")],
                                   stdout=subprocess.DEVNULL, stderr=said,
                                   env=dict(os.environ, DISPOSITIONS=dispositions))
        self.addCleanup(lambda: command.poll() is not None or command.kill())
        with open(os.path.join(self.root, "tests", "bed", "ready")) as ready:
            process_fd = os.pidfd_open(int(ready.read()))
        self.addCleanup(os.close, process_fd)
        self.addCleanup(lambda: select.select([process_fd], [], [], 0)[0] or
                        signal.pidfd_send_signal(process_fd, signal.SIGKILL))
        command.send_signal(signum)
        status = command.wait(timeout=HANG_S)
        said.seek(0)
        return status, said.read(), process_fd

    def test_it_says_its_processes_ended_only_once_none_is_left(self):
        # (what the run's process does with SIGTERM and SIGINT, the interruption)
        for dispositions, signum in [("", signal.SIGTERM), ("", signal.SIGINT),
                                     ("trap '' TERM INT;", signal.SIGTERM)]:
            with self.subTest(dispositions=dispositions or "default", signal=signum.name):
                status, said, process_fd = self.interrupt(dispositions, signum)
                self.assertEqual(status, 128 + signum, said)
                left = not select.select([process_fd], [], [], 0)[0]
                if left:
                    self.assertNotIn("its processes ended", said)
                    self.assertRegex(said, r"== Interrupted after \d+ s; these of its processes "
                                           r"still run \(kill -KILL -- -\d+ ends them\):\n\d+ sleep 600")
                else:
                    self.assertRegex(said, r"== Interrupted after \d+ s; its processes ended\n$")
                self.assertEqual(left, bool(dispositions), said)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

#!/usr/bin/env python3
"""Runs part.py in this process with one of its races held open, so that part_test.py can send a
signal at the very moment that matters instead of at a lucky one.

    part_races.py RACE PART_PY NAME LOG COMMAND...

RACE is one of:
    before-start  the command's start waits for the test's word, before it starts;
    after-start   the word is awaited after the command has started, before part.py has it;
    wait-lock     every signal handler of part.py runs with the command's wait lock held, as when
                  the signal interrupts a wait of the main loop (Popen holds that lock meanwhile).
The test's two pipes are the descriptors in PART_RACE_SAY (lines to the test: "starting", then
"started PID") and PART_RACE_HEAR (a line from the test for each wait).
"""

import os
import runpy
import signal
import subprocess
import sys

race, part, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
to_test = os.fdopen(int(os.environ["PART_RACE_SAY"]), "w", buffering=1)
from_test = os.fdopen(int(os.environ["PART_RACE_HEAR"]), "r")
children = []


def say(line):
    to_test.write(line + "\n")


def hear():
    from_test.readline()


class RacedPopen(subprocess.Popen):
    def __init__(self, *args, **kwargs):
        say("starting")
        if race == "before-start":
            hear()
        super().__init__(*args, **kwargs)
        children.append(self)
        say(f"started {self.pid}")
        if race == "after-start":
            hear()


def with_wait_lock_held(handler):
    def handle(signum, frame):
        # Taken here unless the interrupted code holds it already: either way it is held while the
        # handler runs, and released only once the handler returns.
        lock = children[-1]._waitpid_lock if children else None
        taken = lock is not None and lock.acquire(blocking=False)
        try:
            return handler(signum, frame)
        finally:
            if taken:
                lock.release()

    return handle


subprocess.Popen = RacedPopen
if race == "wait-lock":
    set_handler = signal.signal
    signal.signal = lambda signum, handler: set_handler(
        signum, with_wait_lock_held(handler) if callable(handler) else handler)
elif race not in ("before-start", "after-start"):
    sys.exit(__doc__)
sys.argv = [part, *arguments]
runpy.run_path(part, run_name="__main__")

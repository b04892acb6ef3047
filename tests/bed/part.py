#!/usr/bin/env python3
"""Runs one part of the test bed: a command whose whole output goes to a log.

    part.py NAME LOG COMMAND...

While the command runs, a line every 5 s tells how long it has run and the last line of its log,
so that the test bed, which CTest runs and which shows each part's output as it comes, says
something at least every 5 s. When the command ends, a line says how it went, followed by the
end of the log, or by the whole log when the command failed. Ends with the command's status.
Ending this process (SIGTERM, SIGINT) ends the command first.
"""

import signal
import subprocess
import sys
import time

TELL_EVERY_S = 5
SHOWN_WIDTH = 110
LAST_LINES_SHOWN = 4


def last_lines(path, count):
    with open(path, "rb") as log:
        lines = log.read().decode("utf-8", "replace").splitlines()
    return [line for line in lines if line.strip()][-count:]


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    name, log_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    started = time.monotonic()
    with open(log_path, "wb") as log:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT)

    def end_child(signum, _frame):
        child.terminate()
        child.wait()
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, end_child)
    signal.signal(signal.SIGINT, end_child)
    print(f"{name}: {' '.join(command)} (log: {log_path})", flush=True)
    while True:
        try:
            status = child.wait(timeout=TELL_EVERY_S)
            break
        except subprocess.TimeoutExpired:
            last = last_lines(log_path, 1)
            print(f"{name}: {time.monotonic() - started:.0f} s, "
                  f"{last[0][:SHOWN_WIDTH] if last else 'no output yet'}", flush=True)
    outcome = "passed" if status == 0 else f"FAILED with status {status}"
    print(f"{name}: {outcome} after {time.monotonic() - started:.0f} s", flush=True)
    if status == 0:
        for line in last_lines(log_path, LAST_LINES_SHOWN):
            print(f"    {line}")
    else:
        with open(log_path, "rb") as log:
            sys.stdout.write(log.read().decode("utf-8", "replace"))
    sys.stdout.flush()
    # A command ended by a signal has a negative status; the shell's way is 128 and the signal.
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs one part of the test bed: a command whose whole output goes to a log.

    part.py NAME LOG COMMAND...

While the command runs, a line every 5 s tells how long it has run and the last line of its log,
so that the test bed, which CTest runs and which shows each part's output as it comes, says
something at least every 5 s. When the command ends, a line says how it went, followed by the
end of its log, or by the whole log when the command failed. Ends with the command's status.
Ending this process (SIGTERM, SIGINT) ends the command first, whenever the signal comes, even
while the command is being started; a second signal kills the command. Ends then with 128 and the
first signal's number.
"""

import os
import select
import signal
import subprocess
import sys
import time

TELL_EVERY_S = 5
SHOWN_WIDTH = 110
LAST_LINES_SHOWN = 4
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT)


def last_lines(path, count):
    with open(path, "rb") as log:
        lines = log.read().decode("utf-8", "replace").splitlines()
    return [line for line in lines if line.strip()][-count:]


def note_ending_signals():
    """Returns a pipe from which each ending signal's number can be read, once it has come.

    Set before the command starts, so that no signal is lost that comes while it starts. The
    handler itself does nothing: Python writes the number into the pipe, and the main loop acts on
    it. A handler that did more would run inside whatever the signal interrupts, and would wait
    forever on what that code holds (such as the lock of a Popen's wait).
    """
    noted, note = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
    signal.set_wakeup_fd(note, warn_on_full_buffer=False)
    for signum in ENDING_SIGNALS:
        signal.signal(signum, lambda _signum, _frame: None)
    return noted


def read_signals(noted):
    try:
        return [signum for signum in os.read(noted, 64) if signum in ENDING_SIGNALS]
    except BlockingIOError:
        return []


def run(name, log_path, command, started, noted):
    """Runs the command to its end; returns its status and the first ending signal, if any."""
    with open(log_path, "wb") as log:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT)
    try:
        # The process's descriptor names this child alone, even after it has ended.
        child_fd = os.pidfd_open(child.pid)
        print(f"{name}: {' '.join(command)} (log: {log_path})", flush=True)
        ending = None
        next_tell = started + TELL_EVERY_S
        while True:
            ready, _, _ = select.select([noted, child_fd], [], [],
                                        max(0, next_tell - time.monotonic()))
            signals = read_signals(noted) if noted in ready else []
            for signum in signals:
                # The first signal asks the command to end; a further one kills it.
                try:
                    signal.pidfd_send_signal(child_fd, signal.SIGTERM if ending is None
                                             else signal.SIGKILL)
                except ProcessLookupError:
                    pass  # it has just ended
                if ending is None:
                    ending = signum
                    print(f"{name}: {signal.Signals(signum).name} after "
                          f"{time.monotonic() - started:.0f} s; ending its command", flush=True)
            if child_fd in ready:
                break
            if time.monotonic() >= next_tell:
                # Once a line, however long this process was kept from running.
                while next_tell <= time.monotonic():
                    next_tell += TELL_EVERY_S
                last = last_lines(log_path, 1)
                print(f"{name}: {time.monotonic() - started:.0f} s, "
                      f"{last[0][:SHOWN_WIDTH] if last else 'no output yet'}", flush=True)
        status = child.wait()
        late = read_signals(noted)
        return status, ending if ending is not None else (late[0] if late else None)
    finally:
        # Whatever ends this process ends the command too.
        if child.poll() is None:
            child.kill()
            child.wait()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    name, log_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    started = time.monotonic()
    noted = note_ending_signals()
    status, ending = run(name, log_path, command, started, noted)
    if ending is not None:
        print(f"{name}: ended by {signal.Signals(ending).name}; its command ended with status "
              f"{status} after {time.monotonic() - started:.0f} s", flush=True)
        sys.exit(128 + ending)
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

#!/usr/bin/env python3
"""Runs the test bed's workflow (the preset `all` of CMakePresets.json beside this file) and shows
what a person needs of its output: the parts' progress and results, without CTest's verbose lines
(the bed's test preset is verbose only so that each part's progress shows as it comes). A failed
part's whole log is kept for the end: after a failed run, the output ends with the log of each
part that failed, the parts that could not run, and the commands that re-run just what failed.
Ends with the workflow's status.

    run.py [BED_FOLDER]
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

# What CTest says in verbose mode beyond the tests' own output; and its advice to re-run with
# --rerun-failed, which cannot be followed as it stands: the commands at the end replace it.
VERBOSE_LINE = re.compile(
    r"(\d+: )?(Test command: |Working Directory: |Test timeout computed to be: |Environment "
    r"variables: )|UpdateCTestConfiguration |Parse Config file:|(Done )?[Cc]onstructing a list "
    r"of tests|Updating test list for fixtures|Added \d+ tests? to meet fixture requirements|"
    r"Checking test dependency graph|test \d+$|(\d+: )?Use \"--rerun-failed --output-on-failure\"")
STARTED = re.compile(r"\s+Start\s+\d+: ")
# part.py's line when its command has failed; its whole log follows.
FAILED_PART = re.compile(r"(\d+): \S+: FAILED with status ")
RESULT = re.compile(r"\s*\d+/\d+ Test\s+#(\d+): (\S+) \.*\s*(\*\*\*)?(\w[\w ]*?)\s+[\d.]+ sec")
TEST_STEP = re.compile(r"Executing workflow step \d+ of \d+: test preset ")


class Output:
    """Passes the workflow's output through, line by line, without CTest's verbose lines and
    without the whole logs of failed parts, and notes each test's result."""

    def __init__(self):
        self.results = {}
        self.held = set()  # tests whose log is being held back
        self.after_start = False
        self.tested = False

    def shown(self, line):
        text = line.rstrip("\n")
        after_start, self.after_start = self.after_start, bool(STARTED.match(text))
        number = text.split(":", 1)[0] if ": " in text else None
        result = RESULT.match(text)
        if result:
            self.held.discard(result.group(1))
            self.results[result.group(2)] = result.group(4)
        elif TEST_STEP.match(text):
            self.tested = True
        elif number in self.held:
            return False
        elif FAILED_PART.match(text):
            self.held.add(number)
        return not (VERBOSE_LINE.match(text) or (after_start and not text))


def bed_build_folder(bed):
    with open(os.path.join(bed, "CMakePresets.json")) as presets:
        configure = {preset["name"]: preset for preset in json.load(presets)["configurePresets"]}
    return os.path.normpath(configure["all"]["binaryDir"].replace("${sourceDir}", bed))


def failed_tests(build, since):
    failed = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    if not os.path.exists(failed) or os.path.getmtime(failed) < since:
        return []
    with open(failed) as lines:
        return [line.strip().split(":", 1)[1] for line in lines if ":" in line]


def bed_tests(bed, ctest):
    listed = subprocess.run([ctest, "--preset", "all", "--show-only=json-v1"], cwd=bed,
                            capture_output=True, text=True, check=True)
    tests = {}
    for test in json.loads(listed.stdout)["tests"]:
        properties = {item["name"]: item["value"] for item in test.get("properties", [])}
        # A part's command: the interpreter, part.py, its name, its log, then its own command.
        tests[test["name"]] = {"log": test["command"][3], "command": test["command"][4:],
                               "folder": properties.get("WORKING_DIRECTORY", bed)}
    return tests


def command_line(folder, *commands):
    return " && ".join([f"cd {shlex.quote(folder)}"] +
                       [" ".join(shlex.quote(word) for word in command) for command in commands])


def summary(bed, ctest, failed, results):
    """The lines that end a failed run: what failed, its log, and how to re-run just that."""
    tests = bed_tests(bed, ctest)
    failed = [name for name in failed if name in tests]
    ran = [name for name in failed if results.get(name) != "Not Run"]
    lines = [f"== Failed: {', '.join(ran)}"] if ran else []
    again, in_bed = [], []
    for name in ran:
        log = tests[name]["log"]
        lines.append(f"== {name}: its log ({log})")
        with open(log, "rb") as text:
            lines += [line for line in text.read().decode("utf-8", "replace").splitlines()
                      if not VERBOSE_LINE.match(line)]
        command, folder = tests[name]["command"], tests[name]["folder"]
        if os.path.basename(command[0]) == "ctest" and results.get(name) == "Failed":
            # A suite that ran to its end, and so knows which of its tests failed: build it
            # again, as a change may have mended it, then run just those.
            cmake = os.path.join(os.path.dirname(command[0]), "cmake")
            again.append(command_line(folder, [cmake, "--build", *command[1:]],
                                      [*command, "--rerun-failed", "--output-on-failure"]))
        else:
            in_bed.append(name)
    not_run = [name for name in failed if name not in ran]
    if not_run:
        lines.append(f"== Not run, as what they need failed: {', '.join(not_run)}")
    in_bed += not_run
    if in_bed:
        selected = "^(" + "|".join(re.escape(name) for name in in_bed) + ")$"
        again.append(command_line(bed, [ctest, "--preset", "all", "-R", selected]))
    return lines + ["== To re-run just what failed:"] + [f"    {line}" for line in again]


def main():
    bed = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(__file__))
    started = time.time()
    output = Output()
    workflow = subprocess.Popen(["cmake", "--workflow", "--preset", "all"], cwd=bed,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, text=True, errors="replace", bufsize=1)
    for line in workflow.stdout:
        if output.shown(line):
            sys.stdout.write(line)
            sys.stdout.flush()
    status = workflow.wait()
    failed = failed_tests(bed_build_folder(bed), started) if status and output.tested else []
    if failed:
        ctest = os.path.realpath(shutil.which("ctest") or "ctest")
        print("\n".join(summary(bed, ctest, failed, output.results)), flush=True)
    sys.exit(status)


if __name__ == "__main__":
    main()

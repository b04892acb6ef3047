#!/usr/bin/env python3
"""Every test of the test bed has a time limit of its own (its TIMEOUT property), so that a part
that hangs fails in time instead of holding the whole run.

    timeouts_test.py CTEST BED_BUILD_FOLDER
"""

import json
import subprocess
import sys

ctest, build = sys.argv[1:3]
listed = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build], capture_output=True,
                        text=True, check=True)
tests = json.loads(listed.stdout)["tests"]
unlimited = [test["name"] for test in tests
             if not any(item["name"] == "TIMEOUT" and item["value"] > 0
                        for item in test.get("properties", []))]
if not tests or unlimited:
    sys.exit(f"Tests of the bed without a TIMEOUT of their own: {', '.join(unlimited) or 'none'}"
             f" (of {len(tests)} tests)")
print(f"Each of the bed's {len(tests)} tests has its TIMEOUT")

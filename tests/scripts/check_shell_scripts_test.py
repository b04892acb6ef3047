#!/usr/bin/env python3
"""What check_shell_scripts finds and what fails it, on a small repository made here: each file
whose first line is a shell's shebang, whatever its name and whether or not git tracks it yet,
and the sourced library that names its shell to shellcheck; not other files, nor the ignored
ones. A warning in any of them fails the check, so does a source that shellcheck cannot follow;
with neither, it passes. Outside a git checkout it is skipped.

    check_shell_scripts_test.py SOURCE_FOLDER
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
from stand_ins import HANG_GUARD_SECONDS, run_tests

CHECK = Path(__file__).with_name("check_shell_scripts")
LIBRARY = "# shellcheck shell=bash disable=SC2034\nshared=1\n"
CLEAN = {
    "scripts/lib.bash": LIBRARY,
    # Its variable comes from the library: unfollowed, shellcheck would warn of it.
    "scripts/uses-library": '#!/bin/bash\nset -eu\nsource "$(dirname "$0")/lib.bash"\n'
                            'echo "$shared"\n',
    # Sourced from its own folder, and from scripts/ through a variable.
    "tools/helpers.bash": "# shellcheck shell=bash disable=SC2034\nhelper=1\n",
    "tools/uses-helpers": '#!/bin/bash\nset -eu\nsource "$(dirname "$0")/helpers.bash"\n'
                          'echo "$helper"\n',
    "tools/uses-library-by-folder": '#!/bin/bash\nset -eu\nlibraries=$(dirname "$0")/../scripts\n'
                                    'source "$libraries/lib.bash"\necho "$shared"\n',
    "tools/new-tool": "#!/bin/bash\nfind /tmp -name x\n",
    "tools/fresh": "#!/usr/bin/env bash\ncd /tmp || exit\n",
    "tools/plain-sh": "#!/bin/sh\n. ./tools/sourced\n",
    "tools/sourced": "# shellcheck shell=sh\n: \"${HOME}\"\n",
    # Not shell scripts, or ignored: none of them is checked, though each has a warning.
    "notes.txt": "ls /tmp | grep x\n",
    "tool.py": "#!/usr/bin/env python3\nls /tmp | grep x\n",
    "build/made.sh": "#!/bin/bash\nls /tmp | grep x\n",
    ".gitignore": "build/\n",
}
UNTRACKED = {"tools/fresh", "build/made.sh"}
CHECKED = ["scripts/lib.bash", "scripts/uses-library", "tools/fresh", "tools/helpers.bash",
           "tools/new-tool", "tools/plain-sh", "tools/sourced", "tools/uses-helpers",
           "tools/uses-library-by-folder"]


class CheckShellScripts(unittest.TestCase):
    sources = None

    def check(self, changes, git=True):
        """check_shell_scripts on the repository CLEAN with `changes`; returns (status,
        output, the scripts that it says it checks)."""
        with tempfile.TemporaryDirectory() as root:
            for name, text in {**CLEAN, **changes}.items():
                (Path(root) / name).parent.mkdir(parents=True, exist_ok=True)
                (Path(root) / name).write_text(text)
            if git:
                subprocess.run(["git", "init", "-q", root], check=True)
                tracked = [name for name in CLEAN if name not in UNTRACKED]
                subprocess.run(["git", "-C", root, "add", "--", *tracked], check=True)
            done = subprocess.run(["bash", str(CHECK), root], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True,
                                  timeout=HANG_GUARD_SECONDS)
        said = [line for line in done.stdout.splitlines() if " shell scripts: " in line]
        checked = said[0].split(" shell scripts: ")[1].split() if said else []
        return done.returncode, done.stdout, checked

    def test_each_shell_script_is_found_by_its_first_line_and_passes_when_clean(self):
        status, output, checked = self.check({})
        self.assertEqual((status, checked), (0, CHECKED), output)

    def test_a_warning_or_a_source_it_cannot_follow_fails_the_check(self):
        # (what changes, the file that the failure names, shellcheck's code)
        cases = [
            ({"tools/new-tool": "#!/bin/bash\nls /tmp | grep x\n"}, "tools/new-tool", "SC2010"),
            ({"tools/fresh": "#!/usr/bin/env bash\ncd /tmp\n"}, "tools/fresh", "SC2164"),
            ({"scripts/lib.bash": LIBRARY + "ls /tmp | grep x\n"}, "scripts/lib.bash",
             "SC2010"),
            ({"scripts/lib.bash": LIBRARY.replace(" disable=SC2034", "")}, "scripts/lib.bash",
             "SC2034"),
            ({"tools/plain-sh": "#!/bin/sh\n. ./tools/nowhere\n"}, "tools/plain-sh", "SC1091"),
        ]
        for changes, named, code in cases:
            with self.subTest(named=named, code=code):
                status, output, checked = self.check(changes)
                self.assertEqual(status, 1, output)
                self.assertEqual(checked, CHECKED, output)
                self.assertIn(f"In {named} line ", output)
                self.assertIn(code, output)
                self.assertTrue(output.rstrip().endswith(
                    "FAILED: shellcheck finds the warnings above"), output)

    def test_outside_a_git_checkout_it_is_skipped(self):
        status, output, _ = self.check({}, git=False)
        self.assertEqual(status, 77, output)
        self.assertIn("SKIPPED: ", output)


if __name__ == "__main__":
    run_tests(CheckShellScripts)

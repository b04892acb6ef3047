#!/usr/bin/env python3
"""The native projects keep their presets' settings when their compiler is found through another
folder: a reconfigure with a folder early on PATH that links to the same compiler keeps the build
folder's cache, and so every cache variable that the preset sets (the fuzz run's seconds among
them), instead of starting again with the projects' defaults.

    compiler_path_test.py
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# (project folder, preset): the native projects that the test bed builds.
NATIVE_PRESETS = [("tests/native", "core"), ("fuzz", "smoke")]


def preset_cache_variables(folder, name):
    with open(os.path.join(folder, "CMakePresets.json")) as presets:
        configure = {preset["name"]: preset for preset in json.load(presets)["configurePresets"]}
    variables, preset = {}, configure[name]
    while True:
        variables = {**preset.get("cacheVariables", {}), **variables}
        if "inherits" not in preset:
            return variables
        preset = configure[preset["inherits"]]


def cache_entries(build):
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if ":" in line and "=" in line and not line.startswith(("#", "//")):
                name_and_type, value = line.rstrip("\n").split("=", 1)
                entries[name_and_type.split(":", 1)[0]] = value
    return entries


class CompilerPathTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def configure(self, folder, preset, build, path):
        done = subprocess.run(["cmake", "--preset", preset, "-B", build], cwd=folder,
                              capture_output=True, text=True, env=dict(os.environ, PATH=path))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout + done.stderr

    def test_a_compiler_found_through_another_folder_keeps_the_presets_settings(self):
        for project, preset in NATIVE_PRESETS:
            with self.subTest(project=project, preset=preset):
                folder = os.path.join(REPOSITORY, project)
                build = os.path.join(self.work, preset)
                self.configure(folder, preset, build, os.environ["PATH"])
                compiler = cache_entries(build)["CMAKE_CXX_COMPILER"]
                links = os.path.join(self.work, f"{preset}-links")
                os.mkdir(links)
                os.symlink(compiler, os.path.join(links, os.path.basename(compiler)))
                said = self.configure(folder, preset, build,
                                      f"{links}{os.pathsep}{os.environ['PATH']}")
                self.assertNotIn("require your cache to be deleted", said)
                entries = cache_entries(build)
                for name, value in preset_cache_variables(folder, preset).items():
                    self.assertEqual(entries.get(name), value, f"{name} after the reconfigure")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

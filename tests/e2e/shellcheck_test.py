"""shellcheck finds nothing in the project's shell: every `run:` block of
the action, of the release workflow and of the example workflow, checked
as the bash that runs it, and every script (tools/*.sh, .ci/run and the
tests' own)."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

try:
    import yaml
except ImportError:
    raise SystemExit("needs PyYAML: tools/deps.sh --test installs python3-yaml")

SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
SHELLCHECK = os.environ.get("SHELLCHECK", "shellcheck")
YAML_FILES = ["action.yml", ".github/workflows/release.yml",
              "example/.github/workflows/vet.yml"]


def steps_of(document):
    """Every step of a workflow's jobs or of a composite action."""
    if "runs" in document:
        return document["runs"].get("steps", [])
    return [step for job in document.get("jobs", {}).values()
            for step in job.get("steps", [])]


def run_blocks(relative):
    """(step name, script) for each run block of `relative`."""
    with open(os.path.join(SOURCE_DIR, relative)) as f:
        document = yaml.safe_load(f)
    return [(step.get("name", step["run"].split("\n")[0]), step["run"])
            for step in steps_of(document) if "run" in step]


class ShellcheckTest(unittest.TestCase):

    def check(self, paths):
        done = subprocess.run([SHELLCHECK, "--format=gcc"] + paths,
                              capture_output=True, text=True, timeout=120)
        return done.stdout + done.stderr

    def test_scripts_pass(self):
        scripts = sorted(glob.glob(os.path.join(SOURCE_DIR, "tools", "*.sh")) +
                         glob.glob(os.path.join(SOURCE_DIR, "tests", "*",
                                                "*.sh")) +
                         [os.path.join(SOURCE_DIR, ".ci", "run")])
        self.assertGreater(len(scripts), 3)
        self.assertEqual(self.check(scripts), "")

    def test_run_blocks_pass(self):
        scratch = tempfile.mkdtemp(prefix="run-blocks-")
        self.addCleanup(shutil.rmtree, scratch)
        paths = []
        for relative in YAML_FILES:
            for index, (name, script) in enumerate(run_blocks(relative)):
                # Each runs as `bash -e {0}`; an expression would be
                # substituted before bash sees it, so none is allowed.
                self.assertNotIn("${{", script, "%s: %s" % (relative, name))
                path = os.path.join(scratch, "%s-%d.sh" % (
                    relative.replace("/", "_"), index))
                with open(path, "w") as f:
                    f.write("#!/usr/bin/env bash\n# %s: %s\n%s" % (
                        relative, name, script))
                paths.append(path)
        self.assertGreater(len(paths), 5)
        self.assertEqual(self.check(paths), "")

    def test_a_fault_is_found(self):
        # shellcheck runs: the fault the action once had does not pass.
        scratch = tempfile.mkdtemp(prefix="run-blocks-")
        self.addCleanup(shutil.rmtree, scratch)
        path = os.path.join(scratch, "fault.sh")
        with open(path, "w") as f:
            f.write('#!/usr/bin/env bash\ncd "$1"\nls\n')
        self.assertIn("SC2164", self.check([path]))


if __name__ == "__main__":
    unittest.main()

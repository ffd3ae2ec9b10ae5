"""The install rules: `cmake --install` of the build tree into a scratch
prefix gives the three programs and their manual pages and nothing else,
and the installed programs run: one entry added to a scratch copy of the
example list, then README.md rebuilt there and the list checked."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

CMAKE = os.environ.get("CMAKE", "cmake")
BUILD_DIR = os.environ.get("BUILD_DIR", "")
SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
INSTALL_TIMEOUT = 120  # seconds

EXPECTED = {
    "bin/enlist",
    "bin/tabulate",
    "bin/vet",
    "share/man/man1/enlist.1",
    "share/man/man1/tabulate.1",
    "share/man/man1/vet.1",
}


class InstallTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.prefix = tempfile.mkdtemp(prefix="install-")
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        proc = subprocess.run(
            [CMAKE, "--install", BUILD_DIR, "--prefix", self.prefix,
             "--strip"],
            capture_output=True, timeout=INSTALL_TIMEOUT)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def installed(self, relative):
        return os.path.join(self.prefix, relative)

    def test_installs_the_programs_and_manual_pages_only(self):
        found = set()
        for root, dirs, files in os.walk(self.prefix):
            for name in files + [d for d in dirs
                                 if os.path.islink(os.path.join(root, d))]:
                found.add(os.path.relpath(os.path.join(root, name),
                                          self.prefix))
        self.assertEqual(found, EXPECTED)
        for program in ("bin/enlist", "bin/tabulate", "bin/vet"):
            self.assertTrue(os.access(self.installed(program), os.X_OK),
                            program)
        for page in ("enlist.1", "tabulate.1", "vet.1"):
            with open(self.installed("share/man/man1/" + page), "rb") as f:
                installed = f.read()
            with open(os.path.join(SOURCE_DIR, "man", page), "rb") as f:
                self.assertEqual(installed, f.read(), page)

    def test_installed_programs_add_an_entry_and_publish(self):
        shutil.copytree(harness.EXAMPLE_DIR, self.dir, dirs_exist_ok=True)
        result = harness.run(
            self.installed("bin/enlist"),
            ["-url", "https://example.org/nikto"], cwd=self.dir,
            stdin=b"Nikto\nWeb server scanner\n1\nWVS\n")
        self.assertEqual(result.returncode, 0, result)
        self.assertTrue(result.stdout.endswith(
            b"Successfully Opened data.json\n"), result)
        entry = json.loads(self.read("data.json"))["Nikto"]
        self.assertEqual((entry["Type"], entry["Method"]), ("Scanner", "WVS"))

        result = harness.run(self.installed("bin/tabulate"), cwd=self.dir)
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(b"[+] Patched README.md file\n", result.stdout)
        readme = self.read("README.md")
        with open(os.path.join(self.dir, "template", "head.md"), "rb") as f:
            self.assertTrue(readme.startswith(f.read()))
        with open(os.path.join(self.dir, "template", "foot.md"), "rb") as f:
            self.assertTrue(readme.endswith(f.read()))
        self.assertIn(b"| Scanner/WVS  | [Nikto](https://example.org/nikto) "
                      b"|  Web server scanner|", readme)

        result = harness.run(self.installed("bin/vet"), cwd=self.dir)
        self.assertEqual(
            (result.returncode, result.stdout, result.stderr),
            (0, b"5 entries, 0 problems, 0 warnings\n", b""), result)


if __name__ == "__main__":
    unittest.main()

"""The store at the end of an enlist run: many runs at once into one
directory, and a data.json that the user may not write."""

import json
import os
import select
import shutil
import subprocess
import time
import unittest

import harness

TYPES = "Recon\nScanner\n"


class StoreTest(harness.ScratchTestCase):

    def test_twenty_runs_at_once_lose_no_entry(self):
        self.write("type.lst", TYPES)
        procs = []
        for i in range(20):
            procs.append(subprocess.Popen(
                [harness.ENLIST, "-url", "https://example.org/t%d" % i],
                cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE))
        for i, proc in enumerate(procs):
            out, err = proc.communicate(
                b"tool%02d\ndesc\n1\nXSS\n" % i, timeout=harness.TIMEOUT)
            self.assertEqual((proc.returncode, err), (0, b""), out)
        catalogue = json.loads(self.read("data.json"))
        self.assertEqual(sorted(catalogue),
                         ["tool%02d" % i for i in range(20)])
        for i in range(20):
            entry = catalogue["tool%02d" % i]
            self.assertEqual((entry["Type"], entry["Method"]),
                             ("Scanner", "XSS"))
            self.assertIn("](https://example.org/t%d)" % i, entry["Data"])
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])

    def test_read_only_catalogue_is_refused_before_any_prompt(self):
        self.write("type.lst", TYPES)
        old = b'{"a": {"Type": "x", "Data": "y", "Method": "z"}}'
        self.write("data.json", old, mode=0o444)
        r = harness.run(harness.ENLIST, ["-url=u", "-isFirst"], cwd=self.dir,
                        stdin=b"n\nd\n0\nm\n", as_nobody=True)
        self.assertEqual((r.returncode, r.stdout), (2, b""), r)
        self.assertEqual(r.stderr,
                         b"enlist: write data.json: permission denied\n")
        self.assertEqual(self.read("data.json"), old)

    @unittest.skipUnless(harness.is_root() and shutil.which("setpriv"),
                         "needs root to take the write right away mid-run")
    def test_failed_store_prints_nothing_after_it(self):
        # The catalogue is writable when the run checks it, and stops being so
        # while the user answers: the store itself must then refuse.
        self.write("type.lst", TYPES)
        old = b'{"a": {"Type": "x", "Data": "y", "Method": "z"}}'
        self.write("data.json", old, mode=0o666)
        proc = subprocess.Popen(
            [shutil.which("setpriv"), "--reuid=65534", "--regid=65534",
             "--clear-groups", "--", harness.ENLIST, "-url=u", "-isFirst"],
            cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        self.addCleanup(proc.kill)
        first = b""
        deadline = time.monotonic() + harness.TIMEOUT
        while b"[+] What is name?\n" not in first:
            remaining = deadline - time.monotonic()
            self.assertGreater(remaining, 0, "no name prompt: %r" % first)
            ready, _, _ = select.select([proc.stdout], [], [], remaining)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 4096)
                self.assertTrue(chunk, "enlist ended early: %r" % first)
                first += chunk
        os.chmod(self.path("data.json"), 0o444)
        out, err = proc.communicate(b"n\nd\n0\nm\n", timeout=harness.TIMEOUT)
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(
            first + out,
            b"[+] What is name?\n[+] Input Description?\n"
            b"Successfully Opened type.lst\n[0] Recon\n[1] Scanner\n"
            b"What is type?\nRecon\n"
            b"[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            b"Successfully Opened data.json\n")
        self.assertEqual(err, b"enlist: write data.json: permission denied\n")
        self.assertEqual(self.read("data.json"), old)
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])


if __name__ == "__main__":
    unittest.main()

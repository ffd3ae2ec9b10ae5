"""The store at the end of an enlist run: many runs at once into one
directory or through links, runs killed mid-store, and a data.json that the
user may not write or that is no catalogue file at all."""

import json
import os
import random
import select
import shutil
import signal
import stat
import subprocess
import time
import unittest

import harness

TYPES = "Recon\nScanner\n"
OLD = b'{"a": {"Type": "x", "Data": "y", "Method": "z"}}'
NOBODY = 65534


def answers(name):
    """What the manual dialogue reads: name, description, type, method."""
    return b"%s\ndesc\n1\nXSS\n" % name.encode()


def temporaries(directory, base="data.json"):
    """The temporary files of the store beside `base` in `directory`."""
    return sorted(n for n in os.listdir(directory)
                  if n.startswith("." + base + ".tmp."))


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


    def give_to_nobody(self, path):
        """Lets nobody own `path` when the tests run as root, so that the
        permission bits of the owner are the ones that count."""
        if harness.is_root():
            os.chown(path, NOBODY, NOBODY)

    def run_at_once(self, runs):
        """Starts every (cwd, name) run as an ordinary user, then feeds each
        its answers; returns the Results in order."""
        procs = [harness.start(harness.ENLIST,
                               ["-url", "https://example.org/" + name],
                               cwd=cwd, as_nobody=True)
                 for cwd, name in runs]
        for proc in procs:
            self.addCleanup(proc.kill)
        return [harness.finish(proc, answers(name))
                for proc, (_, name) in zip(procs, runs)]

    def check_kept_or_refused(self, results, names, catalogue):
        """Every entry kept, or its run refused with a message and a
        non-zero status: no run may lose its entry and say nothing."""
        for name, r in zip(names, results):
            if name in catalogue:
                self.assertEqual((r.returncode, r.stderr), (0, b""), r)
            else:
                self.assertNotEqual(r.returncode, 0, (name, r))
                self.assertTrue(r.stderr.startswith(b"enlist: "), r)

    def test_twenty_runs_into_a_directory_that_may_not_be_read(self):
        # Writable but not readable: the rename works, the lock does not.
        closed = self.path("closed")
        os.mkdir(closed)
        self.write("closed/type.lst", TYPES)
        self.write("closed/data.json", OLD, mode=0o666)
        self.give_to_nobody(closed)
        os.chmod(closed, 0o300)
        names = ["tool%02d" % i for i in range(20)]
        results = self.run_at_once([(closed, n) for n in names])
        os.chmod(closed, 0o700)
        self.check_kept_or_refused(results, names,
                                   json.loads(self.read("closed/data.json")))
        for r in results:
            self.assertEqual(
                (r.returncode, r.stdout, r.stderr),
                (2, b"", b"enlist: lock .: permission denied\n"))
        self.assertEqual(self.read("closed/data.json"), OLD)
        self.assertEqual(sorted(os.listdir(closed)), ["data.json", "type.lst"])

    def test_twenty_runs_through_links_from_twenty_directories(self):
        os.mkdir(self.path("shared"))
        os.chmod(self.path("shared"), 0o777)
        self.write("shared/data.json", OLD, mode=0o666)
        runs = []
        for i in range(20):
            self.write("d%02d/type.lst" % i, TYPES)
            os.symlink("../shared/data.json", self.path("d%02d/data.json" % i))
            runs.append((self.path("d%02d" % i), "tool%02d" % i))
        results = self.run_at_once(runs)
        catalogue = json.loads(self.read("shared/data.json"))
        names = [name for _, name in runs]
        self.check_kept_or_refused(results, names, catalogue)
        self.assertEqual(sorted(catalogue), ["a"] + names)
        for i in range(20):
            self.assertTrue(os.path.islink(self.path("d%02d/data.json" % i)))
            self.assertEqual(sorted(os.listdir(self.path("d%02d" % i))),
                             ["data.json", "type.lst"])
        self.assertEqual(os.listdir(self.path("shared")), ["data.json"])


def big_catalogue(entries):
    """A catalogue of `entries` entries, about 260 bytes of text each."""
    return json.dumps(
        {"tool%06d" % i: {
            "Type": "T%d" % (i % 50), "Method": "m%d" % (i % 7),
            "Data": "| T%d/m | [tool%06d](https://example.org/%06d) | a "
                    "description long enough to give the row its usual size "
                    "|" % (i % 50, i, i) + "x" * 60}
         for i in range(entries)}, indent=1).encode()


class KilledStoreTest(harness.ScratchTestCase):

    def test_fifty_kills_leave_no_temporary_file_after_the_next_run(self):
        # About 20 MB: a store takes long enough for kills to land inside it.
        self.write("type.lst", TYPES)
        self.write("data.json", big_catalogue(75000))
        args = ["-url", "https://example.org/x"]
        began = time.monotonic()
        r = harness.run(harness.ENLIST, args, cwd=self.dir,
                        stdin=answers("whole"))
        length = time.monotonic() - began
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        rng = random.Random(20240607)
        for i in range(50):
            proc = harness.start(harness.ENLIST, args, cwd=self.dir,
                                 stdout=subprocess.DEVNULL)
            self.addCleanup(proc.kill)
            proc.stdin.write(answers("killed%02d" % i))
            proc.stdin.close()
            time.sleep(rng.uniform(0, length))
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=harness.TIMEOUT)
            proc.stderr.close()
            with open(self.path("data.json"), "rb") as f:
                f.seek(-1, os.SEEK_END)
                self.assertEqual(f.read(), b"}", "data.json is whole")
        r = harness.run(harness.ENLIST, args, cwd=self.dir,
                        stdin=answers("last"))
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        self.assertEqual(temporaries(self.dir), [])
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])
        catalogue = json.loads(self.read("data.json"))
        self.assertIn("whole", catalogue)
        self.assertIn("last", catalogue)
        self.assertIn("tool074999", catalogue)

    def test_the_next_run_removes_what_a_killed_run_left(self):
        # What a run killed between naming its file and the rename leaves.
        self.write("type.lst", TYPES)
        self.write("data.json", OLD)
        self.write(".data.json.tmp.k1LL3d", b'{"half": ')
        r = harness.run(harness.ENLIST, ["-url=u"], cwd=self.dir,
                        stdin=answers("n"))
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])


class OddFileTest(harness.ScratchTestCase):
    """data.json or type.lst that is no ordinary file: refused or skipped at
    once, never waited for."""

    def enlist(self):
        return harness.run(harness.ENLIST, ["-url=u"], cwd=self.dir,
                           stdin=answers("n"))

    def test_catalogue_that_is_not_a_regular_file(self):
        self.write("type.lst", TYPES)
        cases = [
            ("a FIFO", lambda p: os.mkfifo(p)),
            ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p)),
            ("a link to a FIFO", lambda p: (os.mkfifo(p + ".fifo"),
                                            os.symlink("data.json.fifo", p))),
        ]
        for label, make in cases:
            with self.subTest(label):
                for name in ("data.json", "data.json.fifo"):
                    if self.exists(name):
                        os.remove(self.path(name))
                make(self.path("data.json"))
                r = self.enlist()
                self.assertEqual(
                    (r.returncode, r.stdout, r.stderr),
                    (2, b"", b"enlist: data.json: not a regular file\n"))
                self.assertFalse(os.path.isfile(self.path("data.json")))
                self.assertEqual(temporaries(self.dir), [])

    def test_catalogue_larger_than_the_memory(self):
        self.write("type.lst", TYPES)
        try:
            with open(self.path("data.json"), "wb") as f:
                f.truncate(1 << 40)
        except OSError as e:
            self.skipTest("no sparse file of 1 TiB here: %s" % e)
        r = self.enlist()
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, b"", b"enlist: data.json: too large for memory\n"))
        info = os.stat(self.path("data.json"))
        self.assertEqual(info.st_size, 1 << 40)
        self.assertLess(info.st_blocks, 1024, "nothing was written to it")
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])

    def test_type_list_that_is_a_fifo_is_an_unopenable_one(self):
        missing = self.enlist()
        stored = self.read("data.json")
        os.remove(self.path("data.json"))
        os.mkfifo(self.path("type.lst"))
        r = self.enlist()
        self.assertEqual(r.returncode, 0, r)
        self.assertEqual(
            r.stdout,
            missing.stdout.replace(b"open type.lst: no such file or directory",
                                   b"open type.lst: not a regular file"))
        self.assertIn(b"open type.lst: not a regular file\nWhat is type?\n",
                      r.stdout)
        self.assertEqual(r.stderr, b"")
        self.assertEqual(self.read("data.json"), stored)


if __name__ == "__main__":
    unittest.main()

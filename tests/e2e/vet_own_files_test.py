"""End-to-end tests of vet as the check of a pull request that nobody has
reviewed: it never writes a file of the list (-cache, -summary), never reads
a file from outside the list, and stays within its memory when a file is
too large. Each list is in a scratch directory, its links served by a local
server on 127.0.0.1."""

import json
import os
import subprocess
import unittest

import harness
import vet_changed_test
import vet_links_test
import vet_reports_test
import vet_test

MIB = harness.MIB


def list_file_refusal(flag, path, name):
    return ("vet: %s %s: is the list's %s, which vet never writes\n"
            % (flag, path, name)).encode()


class OwnFilesTestCase(vet_links_test.LinksTestCase):

    def setUp(self):
        super().setUp()
        self.write_linked_list([("tool", self.server.base + "/ok")])
        self.clean = b"1 entry, 0 problems, 0 warnings, 1 link checked\n"

    # A path outside the scratch list, where vet may write.
    elsewhere = vet_reports_test.ReportsTestCase.outside


class ListFilesNeverWrittenTest(OwnFilesTestCase):

    def test_cache_and_summary_refuse_every_file_of_the_list(self):
        """vet -links -cache data.json . and the like: exit 2 before any
        check, whether the path names the file, a link to it, a hard link,
        a path through a folder, or a file of the list still missing."""
        os.symlink("data.json", self.path("link.json"))
        os.symlink("template", self.path("folder"))
        os.link(self.path("README.md"), self.path("hard.md"))
        self.write("p.json", "{}")
        cases = [
            ("data.json", (), "data.json"),
            ("./data.json", (), "data.json"),
            ("README.md", (), "README.md"),
            ("type.lst", (), "type.lst"),
            ("template/head.md", (), "template/head.md"),
            ("folder/foot.md", (), "template/foot.md"),
            ("template/../data.json", (), "data.json"),
            ("link.json", (), "data.json"),
            ("hard.md", (), "README.md"),
            ("vet.json", (), "vet.json"),  # missing: it would be made
            ("p.json", ("-policy", "p.json"), "p.json"),
            (self.path("data.json"), (), "data.json"),
        ]
        for flag in ("-cache", "-summary"):
            for path, more, name in cases:
                with self.subTest(flag=flag, path=path):
                    result = self.vet("-links", flag, path, *more, ".")
                    self.assertEqual(
                        (result.returncode, result.stdout, result.stderr),
                        (2, b"", list_file_refusal(flag, path, name)))
        self.assertEqual(self.server.requests, [])
        self.assertFalse(self.exists("vet.json"))

    def test_a_cache_never_replaces_a_file_that_is_not_vets(self):
        """-cache over a file of the user's own: the warning, the run, and
        the file left as it was."""
        notes = self.elsewhere("notes.txt")
        with open(notes, "wb") as f:
            f.write(b"my notes\n")
        result = self.vet("-links", "-cache", notes)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stdout.splitlines()[-1],
                         b"1 entry, 0 problems, 1 warning, 1 link checked")
        self.assertIn(b": cache: is not a cache file of vet (1:1: ",
                      result.stdout)
        self.assertEqual(result.stderr, ("vet: -cache %s: not a cache file "
                                         "of vet; not written\n"
                                         % notes).encode())
        with open(notes, "rb") as f:
            self.assertEqual(f.read(), b"my notes\n")

    def test_a_cache_that_cannot_be_saved_is_a_warning(self):
        """-cache in a folder that is not there: the run is whole, and the
        cache's failed save is its one warning."""
        missing = os.path.join(self.elsewhere("gone"), "cache.json")
        result = self.vet("-links", "-cache", missing)
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        self.assertEqual(result.stdout, (
            "%s: cache: not written: open %s: no such file or directory\n"
            "1 entry, 0 problems, 1 warning, 1 link checked\n"
            % (missing, missing)).encode())
        self.assertEqual(self.server.count("/ok"), 1)

    def test_a_summary_that_cannot_be_appended_exits_2_after_the_report(self):
        """-summary to a file at the size limit of the run (ulimit -f): the
        report is printed whole, then the failed append, exit 2."""
        summary = self.elsewhere("summary.md")
        with open(summary, "wb") as f:
            f.write(b"x" * 512)  # one block of ulimit -f
        result = harness.run("sh", ["-c", 'trap "" XFSZ; ulimit -f 1; '
                                    'exec "$0" "$@"', vet_test.VET, "-links",
                                    "-summary", summary], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, self.clean, ("vet: write %s: file too large\n"
                                          % summary).encode()))
        with open(summary, "rb") as f:
            self.assertEqual(f.read(), b"x" * 512)

    def test_a_cache_is_never_read_or_written_through_a_link(self):
        real = self.elsewhere("real.json")
        first = harness.run(vet_test.VET, ["-links", "-cache", real],
                            cwd=self.dir)
        self.assertEqual((first.returncode, first.stdout, first.stderr),
                         (0, self.clean, b""))  # a cold start: no warning
        with open(real, "rb") as f:
            kept = f.read()
        self.assertIn(b"/ok", kept)
        link = os.path.join(os.path.dirname(real), "link.json")
        os.symlink(real, link)
        result = harness.run(vet_test.VET, ["-links", "-cache", link],
                             cwd=self.dir)
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(("%s: cache: is not a cache file of vet (a symbolic "
                       "link); every result is fetched again" % link)
                      .encode(), result.stdout)
        self.assertEqual(result.stderr, ("vet: -cache %s: not a cache file "
                                         "of vet; not written\n"
                                         % link).encode())
        self.assertEqual(self.server.count("/ok"), 2)  # asked again
        self.assertTrue(os.path.islink(link))
        with open(real, "rb") as f:
            self.assertEqual(f.read(), kept)

    def test_summary_follows_no_link_to_a_regular_file(self):
        """ln -s data.json sum.md; vet -summary sum.md .: refused, and so is
        a link to any other regular file, before any check."""
        os.symlink("data.json", self.path("sum.md"))
        result = self.vet("-links", "-summary", "sum.md", ".")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", list_file_refusal("-summary", "sum.md",
                                                    "data.json")))
        target = self.elsewhere("target.md")
        with open(target, "wb") as f:
            f.write(b"kept\n")
        link = os.path.join(os.path.dirname(target), "link.md")
        os.symlink(target, link)
        result = self.vet("-links", "-summary", link)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", ("vet: open %s: a symbolic link to a "
                                   "regular file\n" % link).encode()))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"kept\n")
        self.assertEqual(self.server.requests, [])

    def test_summary_to_a_stream_given_by_path(self):
        """/dev/stdout (a link, to a pipe here) and a FIFO are written."""
        result = self.vet("-links", "-summary", "/dev/stdout")
        self.assertEqual(result.returncode, 0, result)
        self.assertTrue(result.stdout.startswith(self.clean + b"## vet\n"),
                        result)
        fifo = self.elsewhere("fifo")
        os.mkfifo(fifo)
        # Open for reading first, so that vet's open finds a reader.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        result = self.vet("-links", "-summary", fifo)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, self.clean, b""))
        self.assertTrue(os.read(reader, 1 << 16).startswith(b"## vet\n"))


class NothingReadFromOutsideTest(OwnFilesTestCase):

    def test_a_template_linked_outside_is_not_read(self):
        """ln -s /proc/self/environ template/foot.md, and a URL in the
        environment: nothing of it is read, requested or shown."""
        os.remove(self.path("template/foot.md"))
        os.symlink("/proc/self/environ", self.path("template/foot.md"))
        secret = self.server.base + "/leak?token=s3cret"
        result = harness.run(vet_test.VET, ["-links"], cwd=self.dir,
                             env={"LEAK_URL": secret})
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"template/foot.md: readme: open template/foot.md: "
                      b"outside the list\n", result.stdout)
        self.assertNotIn(b"s3cret", result.stdout + result.stderr)
        self.assertEqual([path for path, _ in self.server.requests], ["/ok"])

    def test_a_template_linked_outside_in_a_pull_request(self):
        """The same link added by a pull request, under -changed."""
        env = {"GIT_CEILING_DIRECTORIES": os.path.dirname(self.dir),
               "LEAK_URL": self.server.base + "/leak?token=s3cret"}

        def git(*args):
            subprocess.run(vet_changed_test.GIT + list(args), cwd=self.dir,
                           check=True, capture_output=True, env=dict(
                               os.environ, **env), timeout=harness.TIMEOUT)
        git("init", "-q")
        git("add", "-A")
        git("commit", "-q", "-m", "list")
        os.remove(self.path("template/foot.md"))
        os.symlink("/proc/self/environ", self.path("template/foot.md"))
        result = harness.run(vet_test.VET, ["-links", "-changed", "HEAD"],
                             cwd=self.dir, env=env)
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"template/foot.md: readme: open template/foot.md: "
                      b"outside the list\n", result.stdout)
        self.assertNotIn(b"s3cret", result.stdout + result.stderr)
        self.assertEqual(self.server.requests, [])

    def test_list_files_linked_outside_are_not_read(self):
        outside = self.elsewhere("secret.json")
        with open(outside, "w") as f:
            json.dump({"links": {"retries": 0}}, f)
        os.symlink(outside, self.path("vet.json"))
        result = self.vet("-links")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"vet: open vet.json: outside the list\n"))
        # Named by -policy, the file is the user's own choice.
        result = self.vet("-links", "-policy", "vet.json")
        self.assertEqual((result.returncode, result.stdout),
                         (0, self.clean), result)
        os.remove(self.path("vet.json"))
        os.remove(self.path("data.json"))
        os.symlink(outside, self.path("data.json"))
        result = self.vet()
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout.splitlines()[0],
                         b"data.json: json: cannot be read: outside the list")

    def test_template_links_that_leave_the_list_are_no_files(self):
        """Relative links that GitHub shows broken: out of the list by
        their text, by percent-encoding, or by a link, and a loop."""
        self.write("guide.md", "x")
        outside = self.elsewhere("outside")
        with open(outside, "w") as f:
            f.write("x")
        os.symlink(outside, self.path("out"))
        os.symlink("loop", self.path("loop"))
        up = os.path.relpath(outside, self.dir)
        foot = ("[a](../../../../etc/passwd) [b](%%2e%%2e/%s)\n"
                "[c](loop) [d](out) [e](%s) [f](docs/../guide.md)\n"
                % (up[3:], up))
        self.write("template/foot.md", foot)
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        # Run as it is: the loop cannot be read for a snapshot.
        result = harness.run(vet_test.VET, ["-links"], cwd=self.dir)
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout.splitlines(), [
            b"template/foot.md:1:1: link: no such file: "
            b"../../../../etc/passwd",
            ("template/foot.md:1:29: link: no such file: ../%s" % up[3:])
            .encode(),
            b"template/foot.md:2:1: link: no such file: loop",
            b"template/foot.md:2:11: link: no such file: out",
            ("template/foot.md:2:20: link: no such file: %s" % up).encode(),
            b"1 entry, 5 problems, 0 warnings, 1 link checked",
        ])


LIMITED = harness.ADDRESS_SPACE_LIMITED
NOT_LIMITED = harness.NOT_LIMITED


class BoundedTest(OwnFilesTestCase):
    """Each run that a large file would fill the memory of under a limit of
    its address space: what vet needs for the same run over a small list,
    and room for twice the large file."""

    def limited(self, space, *args):
        if not LIMITED:
            return harness.run(vet_test.VET, list(args), cwd=self.dir)
        return harness.run_limited(space, vet_test.VET, args, cwd=self.dir)

    def least_space(self, *args):
        """The least address space, to a MiB, in which vet runs `args`
        over the list as it is to a normal end."""
        if not LIMITED:
            return 0
        return harness.least_space(
            lambda space: self.limited(space, *args).returncode in (0, 1))

    @unittest.skipUnless(LIMITED, NOT_LIMITED)
    def test_a_catalogue_larger_than_the_memory(self):
        space = self.least_space()
        entries = []
        for i in range(100000):
            name = "tool%06d" % i
            entries.append(vet_test.member(name, vet_test.record(
                "Proxy", "MITM", vet_test.row("Proxy/MITM", name,
                                              "https://e.org/" + name))))
        self.write("data.json", "{\n" + ",\n".join(entries) + "\n}")
        size = os.path.getsize(self.path("data.json"))
        result = self.limited(space + 2 * size)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"vet: data.json: too large for memory\n"))

    @unittest.skipUnless(LIMITED, NOT_LIMITED)
    def test_a_cache_larger_than_the_memory_is_a_warning(self):
        space = self.least_space("-links", "-cache", "cache.json")
        links = {"https://e.org/%07d" % i: {"fetched": 0, "state": "alive",
                                            "status": 200}
                 for i in range(150000)}
        self.write("cache.json", json.dumps({
            "vet cache": 1, "link_basis": "", "links": links, "repos": {}}))
        size = os.path.getsize(self.path("cache.json"))
        result = self.limited(space + 2 * size, "-links", "-cache",
                              "cache.json")
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        self.assertEqual(result.stdout, b"cache.json: cache: cannot be read: "
                         b"too large for memory; every result is fetched "
                         b"again\n"
                         b"1 entry, 0 problems, 1 warning, 1 link checked\n")
        # Begun as vet's own, it is replaced by this run's.
        self.assertEqual(list(json.loads(self.read("cache.json"))["links"]),
                         [self.server.base + "/ok"])

    def test_a_policy_over_one_mebibyte_is_refused(self):
        self.write("vet.json", '{"links": {}}' + " " * (2 * MIB))
        result = self.vet("-links")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"vet.json: policy: larger than 1 MiB\n"))

    def test_a_type_fault_at_the_first_element_in_little_memory(self):
        space = self.least_space("-links")
        text = '{"links": {"exclude": [1' + ", 1" * (MIB // 3 - 20) + "]}}"
        self.assertLess(len(text), MIB)
        self.write("vet.json", text)
        result = self.limited(space + 4 * MIB, "-links")
        self.assertEqual(
            (result.returncode, result.stdout, result.stderr),
            (2, b"", b"vet.json:1:24: policy: links.exclude[0]: expected an "
             b"object\n"))


if __name__ == "__main__":
    unittest.main()

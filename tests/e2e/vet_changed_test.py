"""End-to-end tests of vet -changed: a list in a scratch git repository,
its links served by a local server on 127.0.0.1 that counts the requests,
so that only the entries and template links new since the revision are
asked for, and every way that git cannot tell exits 2."""

import os
import subprocess
import unittest

import harness
import vet_links_test
import vet_test
from vet_test import member, record

GIT = ["git", "-c", "user.name=vet test", "-c", "user.email=vet@test.invalid",
       "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"]


def git(cwd, *args):
    subprocess.run(GIT + list(args), cwd=cwd, check=True, capture_output=True,
                   timeout=harness.TIMEOUT)


class AliveHandler(vet_links_test.Handler):
    """Every path is alive but those that begin with /missing."""

    def do_GET(self):
        self.server.record(self.path, None)
        self.answer(404 if self.path.startswith("/missing") else 200)


class ChangedTestCase(vet_test.VetTestCase):

    def setUp(self):
        super().setUp()
        self.server = vet_links_test.Server(AliveHandler)
        self.addCleanup(self.server.stop)
        # No repository above the scratch directory is ever found.
        self.env = {"GIT_CEILING_DIRECTORIES": os.path.dirname(self.dir)}

    def row(self, group, name, path):
        """A row whose badges are the server's too: they must never be
        asked for."""
        badge = "![](%s/badge)" % self.server.base
        return "| %s  | [%s](%s%s) |  d|%s|%s" % (
            group, name, self.server.base, path, badge, badge)

    def write_list_at(self, folder, entries, foot):
        """The list in `folder` of `entries` (name, type, method, path) and
        its README as tabulate writes it."""
        members = [member(name, record(type_, method, self.row(
            "%s/%s" % (type_, method), name, path)))
            for name, type_, method, path in entries]
        self.write(folder + "/data.json", "{\n" + ",\n".join(members) + "\n}")
        self.write(folder + "/type.lst", "Proxy\nScanner\n")
        self.write(folder + "/template/head.md", "# Tools\n\n")
        self.write(folder + "/template/foot.md", foot)
        done = harness.run(harness.TABULATE, cwd=self.path(folder))
        self.assertEqual(done.returncode, 0, done)

    def vet_in(self, *args, env=None):
        return harness.run(vet_test.VET, list(args), cwd=self.dir,
                           env=dict(self.env, **(env or {})))


class ChangedEntriesTest(ChangedTestCase):

    def test_only_new_and_changed_links_are_requested(self):
        base = self.server.base
        # The list in a folder of the repository: its paths are the list's.
        git(self.dir, "init", "-q")
        self.write_list_at("list", [
            ("data", "Proxy", "MITM", "/data-old"),
            ("method", "Proxy", "MITM", "/method"),
            ("removed", "Proxy", "MITM", "/removed"),
            ("same", "Proxy", "MITM", "/same"),
            ("type", "Proxy", "MITM", "/type"),
        ], "Kept: [file](GUIDE.md), [guide](%s/foot-old) and "
           "![](%s/missing-image.svg)\n" % (base, base))
        git(self.dir, "add", "-A")
        git(self.dir, "commit", "-q", "-m", "base")
        self.write_list_at("list", [
            ("added", "Proxy", "MITM", "/missing"),
            ("data", "Proxy", "MITM", "/data-new"),
            ("method", "Proxy", "XSS", "/method"),
            ("same", "Proxy", "MITM", "/same"),
            ("type", "Scanner", "MITM", "/type"),
        ], "Kept: [file](GUIDE.md), [guide](%s/foot-old) and "
           "![](%s/missing-image.svg)\n"
           "New: [dead](%s/missing-foot) [alive](%s/foot) [gone](gone.md)\n"
           % (base, base, base, base))

        result = self.vet_in("list", "-links", "-changed", "HEAD",
                             "-timeout", "5")
        self.assertEqual(result.stdout.decode().splitlines(), [
            "list/template/foot.md:1:7: link: no such file: list/GUIDE.md",
            "list/template/foot.md:2:6: link: dead: 404 Not Found: "
            "%s/missing-foot" % base,
            "list/template/foot.md:2:%d: link: no such file: list/gone.md"
            % (43 + 2 * len(base)),
            'list/data.json:2:2: "added": link: dead: 404 Not Found: '
            "%s/missing" % base,
            "5 entries, 4 problems, 0 warnings, 6 links checked",
        ], result)
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        asked = sorted(path for path, _ in self.server.requests)
        self.assertEqual(asked, ["/data-new", "/foot", "/method", "/missing",
                                 "/missing-foot", "/type"])

        # Against the revision itself nothing is new: no request at all, but
        # the files are still looked for.
        before = len(self.server.requests)
        git(self.dir, "add", "-A")
        git(self.dir, "commit", "-q", "-m", "change")
        result = self.vet_in("-changed=HEAD", "-links", "list")
        self.assertEqual(result.stdout.decode().splitlines()[:-1], [
            "list/template/foot.md:1:7: link: no such file: list/GUIDE.md",
            "list/template/foot.md:2:%d: link: no such file: list/gone.md"
            % (43 + 2 * len(base)),
        ], result)
        self.assertEqual(len(self.server.requests), before)

    def test_no_data_json_at_the_revision_makes_every_entry_new(self):
        git(self.dir, "init", "-q")
        self.write("type.lst", "Proxy\n")
        git(self.dir, "add", "-A")
        git(self.dir, "commit", "-q", "-m", "types only")
        self.write_list_at(".", [("a", "Proxy", "MITM", "/ok"),
                                 ("b", "Proxy", "MITM", "/missing")], "\n")
        result = self.vet_in("-links", "-changed", "HEAD")
        self.assertEqual(result.stdout.splitlines()[:-1], [
            b'data.json:3:2: "b": link: dead: 404 Not Found: %s/missing'
            % self.server.base.encode()], result)
        self.assertEqual(sorted(p for p, _ in self.server.requests),
                         ["/missing", "/ok"])


class ChangedFailureTest(ChangedTestCase):

    def test_git_that_cannot_tell_exits_2(self):
        self.write_list_at(".", [("a", "Proxy", "MITM", "/ok")], "\n")
        no_repository = self.vet_in("-links", "-changed", "HEAD")
        no_git = self.vet_in("-links", "-changed", "HEAD",
                             env={"PATH": "/nonexistent"})
        git(self.dir, "init", "-q")
        no_commit = self.vet_in("-changed", "HEAD", "-links")
        git(self.dir, "add", "-A")
        git(self.dir, "commit", "-q", "-m", "list")
        unknown = self.vet_in("-changed", "no-such-ref")
        option_like = self.vet_in("-changed=--output=x", "-links")
        for result, message in [
                (no_repository, b"vet: -changed HEAD: not a git repository "
                 b"(or any of the parent directories): .git\n"),
                (no_git, b"vet: -changed HEAD: cannot run git: no such file "
                 b"or directory\n"),
                (no_commit, b"vet: -changed HEAD: unknown revision or not a "
                 b"commit\n"),
                (unknown, b"vet: -changed no-such-ref: unknown revision or "
                 b"not a commit\n"),
                (option_like, b"vet: -changed --output=x: unknown revision "
                 b"or not a commit\n")]:
            with self.subTest(message):
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (2, b"", message))
        self.assertEqual(self.server.requests, [])
        self.assertFalse(self.exists("x"))


if __name__ == "__main__":
    unittest.main()

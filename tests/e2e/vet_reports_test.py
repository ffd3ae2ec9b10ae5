"""End-to-end tests of vet's report forms: GitHub workflow commands with
their escapes, the Markdown job summary as GitHub's renderer shows it, and
every file named from the list directory given as an argument."""

import html
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
import vet_test
from vet_test import FAULTY, member, record, row

CMARK = shutil.which("cmark-gfm")


class ReportsTestCase(vet_test.VetTestCase):

    def write_faulty(self, folder):
        """vet_test's list with a problem of every rule, in `folder`."""
        self.write(folder + "/data.json", "{\n" + ",\n".join(FAULTY) + "\n}")
        self.write(folder + "/type.lst", "Recon\r\nScanner\nProxy\n")
        self.write(folder + "/template/head.md", vet_test.HEAD)
        self.write(folder + "/template/foot.md", vet_test.FOOT)

    def outside(self, name):
        """A path outside the scratch list, where vet may write."""
        folder = tempfile.mkdtemp(prefix="e2e-out-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return os.path.join(folder, name)


class GithubTest(ReportsTestCase):

    def test_commands_escape_names_and_paths(self):
        folder = "a%b,c:d"
        name = "50%, a:b\nc"
        self.write(folder + "/data.json", "{\n" + ",\n".join([
            member(name, record("Bogus", "XSS", row("Bogus/XSS", "n",
                                                    "https://e.org"))),
            member("ok", record("Proxy", "XSS", row("Proxy/XSS", "ok",
                                                    "https://o.org")))]) +
            "\n}")
        self.write(folder + "/type.lst", "Proxy\n")
        text = self.vet(folder)
        result = self.vet(folder, "-github")
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        lines = result.stdout.decode().split("\n")
        self.assertEqual(lines[-1], "")
        # Each problem of the text report is one command, the summary
        # line is the same.
        self.assertEqual(len(lines), len(text.stdout.split(b"\n")))
        self.assertEqual(lines[-2].encode(), text.stdout.split(b"\n")[-2])
        path = "a%25b%2Cc%3Ad"
        self.assertEqual(lines[0], "::error file=%s/README.md,title=vet "
                         "readme::missing: run tabulate" % path)
        self.assertIn('::error file=%s/data.json,line=2,col=2,title=vet '
                      'type::"50%%25, a:b\\nc": type "Bogus" is not in '
                      "type.lst" % path, lines)
        for line in lines[:-2]:
            self.assertRegex(line, r"^::(error|warning) file=[^,:]+(,line=\d+"
                             r",col=\d+)?,title=vet [a-z]+::[^\r]+$")

    def test_json_and_github_together_are_refused(self):
        result = self.vet("-json", "-github")
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertTrue(result.stderr.startswith(
            b"vet: -json and -github cannot be used together\nUsage: "),
            result)


@unittest.skipUnless(CMARK, "cmark-gfm is not installed")
class SummaryTest(ReportsTestCase):

    def rows(self, markdown):
        """The cells of each body row of the tables that GitHub's renderer
        makes of `markdown`, as text."""
        rendered = subprocess.run(
            [CMARK, "-e", "table", "-e", "autolink"], input=markdown,
            capture_output=True, check=True, timeout=harness.TIMEOUT).stdout
        rows = []
        for body in re.findall(rb"<tbody>(.*?)</tbody>", rendered, re.S):
            for tr in re.findall(rb"<tr>(.*?)</tr>", body, re.S):
                cells = re.findall(rb"<td>(.*?)</td>", tr, re.S)
                rows.append([html.unescape(re.sub(r"<[^>]*>", "",
                                                  c.decode()))
                             for c in cells])
        return rows

    def test_one_row_per_problem_appended_each_run(self):
        self.write_faulty("list")
        summary = self.outside("summary.md")
        result = self.vet("list", "-summary", summary)
        self.assertEqual(result.returncode, 1, result)
        report = json.loads(self.vet("list", "-json").stdout)
        expected = []
        for p in report["problems"]:
            place = p["file"]
            if "line" in p:
                place += ":%d:%d" % (p["line"], p["column"])
            entry = "" if p["entry"] is None else json.dumps(p["entry"])
            expected.append([place, entry, p["rule"], p["severity"],
                             p["message"]])
        with open(summary, "rb") as f:
            markdown = f.read()
        self.assertTrue(markdown.startswith(
            b"## vet list\n\n" + result.stdout.splitlines()[-1].replace(
                b",", b"\\,") + b"\n\n| Place |"), markdown)
        self.assertEqual(self.rows(markdown), expected)
        self.assertEqual(len(expected), 13)

        # A second run appends its own report.
        self.vet("list", "-summary=" + summary, "-github")
        with open(summary, "rb") as f:
            twice = f.read()
        self.assertEqual(twice, markdown + markdown)

    def test_a_summary_that_cannot_be_opened_exits_2_first(self):
        self.write_faulty(".")
        folder = os.path.dirname(self.outside("x"))
        result = self.vet("-summary", folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"vet: open %s: is a directory\n"
                          % folder.encode()))


class DirectoryArgumentTest(ReportsTestCase):

    def test_files_named_as_opened_from_here(self):
        self.write_faulty("lists/web")
        at_home = harness.run(vet_test.VET, [], cwd=self.path("lists/web"))
        result = self.vet("lists/web/")
        self.assertEqual(result.returncode, 1, result)
        got = result.stdout.split(b"\n")
        want = at_home.stdout.split(b"\n")
        self.assertEqual(len(got), len(want))
        for line, home in zip(got[:-2], want[:-2]):
            self.assertEqual(line, b"lists/web/" + home)
        self.assertEqual(got[-2:], want[-2:])
        files = {p["file"] for p in
                 json.loads(self.vet("-json", "lists/web").stdout)["problems"]}
        self.assertEqual(files, {"lists/web/README.md",
                                 "lists/web/data.json"})

    def test_readme_named_at_its_first_differing_line(self):
        shutil.copytree(harness.EXAMPLE_DIR, self.path("list"))
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.path("list"))
                         .returncode, 0)
        with open(self.path("list/README.md"), "rb") as f:
            lines = f.read().split(b"\n")
        lines[3] = b"An edit by hand."
        self.write("list/README.md", b"\n".join(lines))
        result = self.vet("list", "--")
        self.assertEqual(result.stdout.split(b"\n")[0],
                         b"list/README.md:4:1: readme: differs from what "
                         b"tabulate writes: run tabulate (README.md is "
                         b"generated from data.json)")
        self.assertEqual(result.returncode, 1, result)


if __name__ == "__main__":
    unittest.main()

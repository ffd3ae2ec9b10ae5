"""The README.md that tabulate writes, rendered the way GitHub renders it
(cmark-gfm with its table extension): manual entries added by the built
enlist and repository entries stored beforehand each make one table row
whose two badges are images."""

import html.parser
import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CMARK = shutil.which("cmark-gfm")
TYPES = "Recon\nScanner\nUtility\n"
HEAD = "# Tools\n\nThe list:\n\n"
# The blank line ends the table before the heading.
FOOT = "\n## Contributing\n\nOpen a pull request.\n"
GREY = ("https://img.shields.io/static/v1?label=&message=it's%20not%20github"
        "&color=gray")


def repository_row(kind, name, owner_repo, description):
    return ("| %s | [%s](https://github.com/%s) | %s | "
            "![](https://img.shields.io/github/stars/%s) | "
            "![](https://img.shields.io/github/languages/top/%s) |"
            % (kind, name, owner_repo, description, owner_repo, owner_repo))


class TableRows(html.parser.HTMLParser):
    """The body rows of every table in an HTML text: self.tables holds per
    table a list of rows, each a list of cells, each a list of what the
    cell holds: ("img", src), ("a", href) or ("text", stripped data)."""

    def __init__(self):
        super().__init__()
        self.tables = []
        self.in_body = False
        self.cell = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table":
            self.tables.append([])
        elif tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.tables[-1].append([])
        elif tag == "td" and self.in_body:
            self.cell = []
            self.tables[-1][-1].append(self.cell)
        elif tag == "img" and self.cell is not None:
            self.cell.append(("img", attrs.get("src")))
        elif tag == "a" and self.cell is not None:
            self.cell.append(("a", attrs.get("href")))

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None and data.strip():
            self.cell.append(("text", data.strip()))


@unittest.skipUnless(CMARK, "cmark-gfm is not installed")
class RenderedReadmeTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.write("type.lst", TYPES)
        self.write("template/head.md", HEAD)
        self.write("template/foot.md", FOOT)

    def enlist(self, url, answers):
        r = harness.run(harness.ENLIST, ["-url", url], cwd=self.dir,
                        stdin=answers.encode())
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)

    def render(self):
        proc = subprocess.run([CMARK, "-e", "table", self.path("README.md")],
                              capture_output=True, timeout=harness.TIMEOUT)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""), proc)
        parser = TableRows()
        parser.feed(proc.stdout.decode())
        parser.close()
        return parser.tables

    def test_every_entry_is_one_row_with_two_badge_images(self):
        repositories = {
            "ffuf": ("Fuzzer/Directory", "ffuf/ffuf", "Fast web fuzzer"),
            "nuclei": ("Scanner/WVS", "projectdiscovery/nuclei",
                       "Template based scanner"),
        }
        self.write("data.json", json.dumps({
            name: {"Type": kind.split("/")[0],
                   "Data": repository_row(kind, name, path, desc),
                   "Method": kind.split("/")[1]}
            for name, (kind, path, desc) in repositories.items()}))
        manual = {  # name: url, answers after the name
            "Burp Suite": ("https://portswigger.net/burp",
                           "Intercepting proxy\n2\nProxy\n"),
            "OWASP ZAP": ("https://www.zaproxy.org/",
                          "Web application scanner and proxy\n1\nWVS\n"),
            "amass": ("https://example.org/amass?a=1&b=2",
                      "Attack surface mapping\n0\nSubdomain\n"),
        }
        for name, (url, answers) in manual.items():
            self.enlist(url, name + "\n" + answers)

        r = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        tables = self.render()

        self.assertEqual(len(tables), 1, tables)
        rows = tables[0]
        want = {name: ("https://github.com/" + path,
                       "https://img.shields.io/github/stars/" + path,
                       "https://img.shields.io/github/languages/top/" + path)
                for name, (_, path, _) in repositories.items()}
        want.update({name: (url, GREY, GREY)
                     for name, (url, _) in manual.items()})
        got = {}
        for row in rows:
            self.assertEqual(len(row), 5, row)
            link, stars, language = row[1], row[3], row[4]
            self.assertEqual(len(link), 2, row)
            self.assertEqual(link[0][0], "a", row)
            self.assertEqual(link[1][0], "text", row)
            self.assertEqual((len(stars), len(language)), (1, 1), row)
            self.assertEqual((stars[0][0], language[0][0]), ("img", "img"),
                             row)
            got[link[1][1]] = (link[0][1], stars[0][1], language[0][1])
        self.assertEqual(len(rows), len(want))
        self.assertEqual(got, want)


if __name__ == "__main__":
    unittest.main()

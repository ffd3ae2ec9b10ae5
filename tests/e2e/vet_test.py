"""End-to-end tests of vet without the link check: the built program run in
scratch list directories, its whole output and exit status checked, and
every file left as it was."""

import json
import os
import re
import shutil
import subprocess
import unittest

import broken_catalogue_test
import harness

VET = os.environ.get("VET", "vet")
CMARK = shutil.which("cmark-gfm")
HEADER = (b"| Type | Name | Description | Popularity | Language |\r\n"
          b"| ---------- | :---------- | :----------: | :----------: "
          b"| :----------: | \r\n")
HEAD = b"# Tools\n\n"
FOOT = b"\n## Contributing\n"
BADGE = "![](https://img.shields.io/static/v1?label=&message=x&color=gray)"


def row(group, name, url):
    """A row of the manual layout, as enlist writes it."""
    return "| %s  | [%s](%s) |  d|%s|%s" % (group, name, url, BADGE, BADGE)


def member(name, value):
    """One data.json member on its own line: its name at column 2."""
    return " %s: %s" % (json.dumps(name), json.dumps(value))


def record(type_, method, data):
    return {"Type": type_, "Data": data, "Method": method}


class VetTestCase(harness.ScratchTestCase):

    def snapshot(self):
        """Every file of the scratch directory with its bytes and mtime."""
        files = {}
        for root, _, names in os.walk(self.dir):
            for name in names:
                full = os.path.join(root, name)
                with open(full, "rb") as f:
                    files[full] = (f.read(), os.stat(full).st_mtime_ns)
        return files

    def vet(self, *args):
        """Runs vet in the scratch directory, checking that it changes no
        file and makes none."""
        before = self.snapshot()
        result = harness.run(VET, list(args), cwd=self.dir)
        self.assertEqual(self.snapshot(), before, "vet changed a file")
        return result

    def write_list(self, members, readme=None):
        """A list directory of `members` (data.json lines in order)."""
        self.write("data.json", "{\n" + ",\n".join(members) + "\n}")
        self.write("type.lst", "Recon\r\nScanner\nProxy\n")
        self.write("template/head.md", HEAD)
        self.write("template/foot.md", FOOT)
        if readme is not None:
            self.write("README.md", readme)


class CleanListTest(VetTestCase):

    def test_example_after_tabulate_has_only_the_summary(self):
        shutil.copytree(harness.EXAMPLE_DIR, self.dir, dirs_exist_ok=True)
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"4 entries, 0 problems, 0 warnings\n", b""))
        # The same list named as an argument, from elsewhere.
        result = harness.run(VET, [self.dir], cwd="/")
        self.assertEqual((result.returncode, result.stdout),
                         (0, b"4 entries, 0 problems, 0 warnings\n"))

    def test_readme_not_rebuilt_after_a_change(self):
        shutil.copytree(harness.EXAMPLE_DIR, self.dir, dirs_exist_ok=True)
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)
        with open(self.path("template/foot.md"), "ab") as f:
            f.write(b"More.\n")
        lines = self.read("README.md").count(b"\n")
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout), (
            1, b"README.md:%d:1: readme: differs from what tabulate writes: "
            b"run tabulate (README.md is generated from data.json)\n"
            b"4 entries, 1 problem, 0 warnings\n" % (lines + 1)))

    def test_missing_data_json_is_an_empty_list(self):
        self.write("type.lst", "Recon\n")
        self.write("README.md", HEADER)
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"0 entries, 0 problems, 0 warnings\n", b""))


# One list with a problem of every rule; each line that vet must print.
FAULTY = [
    member("", record("Scanner", "XSS", row("Scanner/XSS", "", "https://e.org"))),
    member("Dup", record("Scanner", "XSS", row("Scanner/XSS", "Dup", "https://GitHub.com/O/Dup.git"))),
    member("bar|name", record("Scanner", "XSS", row("Scanner/XSS", "bar|name", "https://b.org"))),
    member("dup", record("Scanner", "XSS", row("Scanner/XSS", "dup", "https://github.com/o/dup/"))),
    member("nomethod", record("Proxy", "", row("Proxy/", "nomethod", "https://n.org"))),
    member("other", record("Proxy", "MITM", row("Proxy/XSS", "else", "https://o.org"))),
    member("shape", {"Type": "Proxy", "Data": 3}),
    member("typo", record("scanner", "XSS", row("scanner/XSS", "typo", "https://t.org"))),
    member("untyped", record("", "XSS", row("/XSS", "untyped", "https://u.org"))),
]
FAULTY_LINES = [
    b"README.md: readme: missing: run tabulate",
    b'data.json:2:2: "": empty: the name is empty',
    b'data.json:3:2: "Dup": duplicate: links the same target as "dup"',
    b'data.json:3:2: "Dup": duplicate: the name differs only in letter case '
    b'from "dup"',
    b'data.json:4:2: "bar|name": cells: the row makes 6 table cells, not 5: '
    b'a "|" in a value must be written "\\|"',
    b'data.json:5:2: "dup": duplicate: links the same target as "Dup"',
    b'data.json:5:2: "dup": duplicate: the name differs only in letter case '
    b'from "Dup"',
    b'data.json:6:2: "nomethod": empty: the method is empty',
    b'data.json:7:2: "other": row: the row does not begin with its group '
    b'"| Proxy/MITM"',
    b'data.json:7:2: "other": row: the row\'s link names "else", not the '
    b"entry's name",
    b'data.json:8:2: "shape": shape: Data is not a string, has no Method',
    b'data.json:9:2: "typo": type: type "scanner" is not in type.lst',
    b'data.json:10:2: "untyped": type: the type is empty',
    b"9 entries, 13 problems, 0 warnings",
]


class FaultyListTest(VetTestCase):

    def test_every_rule_prints_its_line(self):
        self.write_list(FAULTY)
        result = self.vet()
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stderr, b"")
        got = result.stdout.split(b"\n")
        self.assertEqual(got[-1], b"")
        for i, (line, want) in enumerate(zip(got, FAULTY_LINES)):
            self.assertEqual(line, want, "line %d" % (i + 1))
        self.assertEqual(len(got) - 1, len(FAULTY_LINES), result.stdout)

    def test_json_report_matches_the_lines(self):
        self.write_list(FAULTY)
        result = self.vet("--json")
        self.assertEqual(result.returncode, 1, result)
        report = json.loads(result.stdout)
        self.assertEqual(report["entries"], 9)
        self.assertEqual(report["links"],
                         {"checked": 0, "dead": 0, "redirected": 0,
                          "excluded": 0, "unverified": 0})
        lines = []
        for p in report["problems"]:
            self.assertEqual(p["severity"], "error", p)
            place = p["file"]
            if "line" in p:
                place += ":%d:%d" % (p["line"], p["column"])
            entry = "" if p["entry"] is None else json.dumps(p["entry"]) + ": "
            lines.append(("%s: %s%s: %s" % (place, entry, p["rule"],
                                             p["message"])).encode())
        self.assertEqual(lines, FAULTY_LINES[:-1])
        urls = {p["entry"]: p["url"] for p in report["problems"]
                if p["rule"] == "duplicate" and p["url"] is not None}
        self.assertEqual(urls, {"Dup": "https://GitHub.com/O/Dup.git",
                                "dup": "https://github.com/o/dup/"})

    def test_missing_files(self):
        self.write_list([member("a", record("Scanner", "XSS", row(
            "Scanner/XSS", "a", "https://a.org")))])
        os.remove(self.path("type.lst"))
        result = self.vet()
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout,
                         b"README.md: readme: missing: run tabulate\n"
                         b"type.lst: type: cannot be read: no such file or "
                         b"directory; the types are not checked\n"
                         b"1 entry, 2 problems, 0 warnings\n")


SHIELDS = "https://img.shields.io"
GREY = ("|![](" + SHIELDS +
        "/static/v1?label=&message=it's%20not%20github&color=gray)")


def manual_row(group, name, url, desc):
    """A row exactly as enlist composes it for a page of no repository."""
    return "| %s  | [%s](%s) |  %s%s%s" % (group, name, url, desc, GREY, GREY)


def repository_row(group, name, url, path, desc):
    """A row exactly as enlist composes it for a repository page."""
    return ("| %s | [%s](%s) | %s | ![](%s/github/stars%s) | "
            "![](%s/github/languages/top%s) |"
            % (group, name, url, desc, SHIELDS, path, SHIELDS, path))


class RowRulesTest(VetTestCase):

    def tabulated(self, members):
        """A list of `members` whose README.md tabulate has just written."""
        self.write_list(members)
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)

    def test_placeholder_description_is_a_warning(self):
        self.tabulated([
            member("fine", record("Proxy", "MITM", manual_row(
                "Proxy/MITM", "fine", "https://f.org", "asdf proxy"))),
            member("manual", record("Proxy", "MITM", manual_row(
                "Proxy/MITM", "manual", "https://m.org", "asdf"))),
            member("repo", record("Scanner", "XSS", repository_row(
                "Scanner/XSS", "repo", "https://github.com/o/repo",
                "/o/repo", "asdf"))),
        ])
        warning = (b': description: the description is the placeholder '
                   b'"asdf": the page had no title; set one with enlist '
                   b'-desc\n')
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            0, b'data.json:3:2: "manual"' + warning +
            b'data.json:4:2: "repo"' + warning +
            b"3 entries, 0 problems, 2 warnings\n", b""))
        report = json.loads(self.vet("-json").stdout)
        self.assertEqual([(p["entry"], p["rule"], p["severity"])
                          for p in report["problems"]],
                         [("manual", "description", "warning"),
                          ("repo", "description", "warning")])

    def test_name_given_twice_is_reported_at_both_places(self):
        first = record("Scanner", "XSS", row("Scanner/XSS", "ffuf",
                                             "https://github.com/ffuf/ffuf"))
        last = record("Scanner", "XSS", row("Scanner/XSS", "ffuf",
                                            "https://f.org"))
        self.tabulated([member("a", record("Proxy", "MITM", row(
            "Proxy/MITM", "a", "https://a.org"))),
            member("ffuf", first), member("ffuf", last)])
        message = b"duplicate: the name is given twice; only the last counts"
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            1, b'data.json:3:2: "ffuf": ' + message + b"\n"
            b'data.json:4:2: "ffuf": ' + message + b"\n"
            b"2 entries, 2 problems, 0 warnings\n", b""))

    # The pages of the code host that name no repository.
    ORGANISATION_PAGES = [
        ("traccar", "https://github.com/traccar", "/traccar"),
        ("gotify", "https://github.com/gotify/", "/gotify/"),
        ("cozy", "https://github.com/cozy/", "/cozy/"),
        ("empty-repo", "https://github.com/owner//repo", "/owner//repo"),
        ("host", "https://github.com", ""),
    ]

    def test_organisation_page_with_the_manual_layout_passes(self):
        self.tabulated([
            member(name, record("Scanner", "XSS", manual_row(
                "Scanner/XSS", name, url, "An organisation")))
            for name, url, _ in self.ORGANISATION_PAGES] + [
            member("repo", record("Scanner", "XSS", repository_row(
                "Scanner/XSS", "repo", "https://github.com/o/repo",
                "/o/repo", "A repository")))])
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"6 entries, 0 problems, 0 warnings\n", b""))

    def test_organisation_page_with_repository_badges_is_a_problem(self):
        self.tabulated([
            member(name, record("Scanner", "XSS", repository_row(
                "Scanner/XSS", name, url, path, "An organisation")))
            for name, url, path in self.ORGANISATION_PAGES])
        result = self.vet("-json")
        self.assertEqual(result.returncode, 1, result)
        problems = json.loads(result.stdout)["problems"]
        self.assertEqual(
            sorted((p["entry"], p["rule"], p["message"], p["url"])
                   for p in problems),
            sorted((name, "row", "the link names no repository of "
                    "github.com, so the star and language badges are broken "
                    "images: such a link takes the manual layout", url)
                   for name, url, _ in self.ORGANISATION_PAGES))

    def test_the_code_host_with_its_default_port_is_the_code_host(self):
        # One code-host test for every rule: the host without case and
        # without the scheme's default port, as -repos has always read it.
        pages = [("port", "https://github.com:443/traccar", "/traccar"),
                 ("case-and-port", "http://GitHub.com:80/gotify/", "/gotify/"),
                 ("empty-port", "https://github.com:/cozy", "/cozy")]
        self.tabulated([
            member(name, record("Scanner", "XSS", repository_row(
                "Scanner/XSS", name, url, path, "An organisation")))
            for name, url, path in pages])
        result = self.vet("-json")
        self.assertEqual(result.returncode, 1, result)
        problems = json.loads(result.stdout)["problems"]
        self.assertEqual(
            sorted((p["entry"], p["rule"], p["url"]) for p in problems),
            sorted((name, "row", url) for name, url, _ in pages))


    # Links that GitHub takes for paths of the list, which do not exist.
    NOT_ABSOLUTE = [
        ("a-empty", "", b"the link is empty", None),
        ("b-no-scheme", "github.com/sharkdp/bat",
         b"github.com/sharkdp/bat", "github.com/sharkdp/bat"),
        ("c-relative", "../bat", b"../bat", "../bat"),
        ("d-rooted", "/sharkdp/bat", b"/sharkdp/bat", "/sharkdp/bat"),
        ("e-no-scheme-host", "//example.org/bat", b"//example.org/bat",
         "//example.org/bat"),
        ("f-other-scheme", "ftp://example.org/bat", b"ftp://example.org/bat",
         "ftp://example.org/bat"),
        ("g-credentials", "u:s3cret@example.org/bat",
         b"u:***@example.org/bat", "u:***@example.org/bat"),
    ]
    ABSOLUTE = [("h-https", "https://example.org/bat"),
                ("i-upper", "HTTP://EXAMPLE.org/cat")]

    def test_a_link_that_is_no_absolute_web_url_is_an_error(self):
        links = [(n, u) for n, u, _, _ in self.NOT_ABSOLUTE] + self.ABSOLUTE
        self.tabulated([
            member(name, record("Proxy", "MITM", row("Proxy/MITM", name, url)))
            for name, url in links])
        expected = [
            b'data.json:%d:2: "%s": link: not an absolute http or https URL: '
            b"%s" % (2 + i, name.encode(), shown)
            for i, (name, _, shown, _) in enumerate(self.NOT_ABSOLUTE)]
        summary = b"9 entries, 7 problems, 0 warnings"
        result = self.vet()
        self.assertEqual(result.stdout.splitlines(), expected + [summary],
                         result)
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        report = json.loads(self.vet("-json").stdout)
        self.assertEqual(
            [(p["entry"], p["rule"], p["url"]) for p in report["problems"]],
            [(name, "link", url) for name, _, _, url in self.NOT_ABSOLUTE])
        # The link check requests none of them (the others are excluded, so
        # that nothing leaves the machine), and finds nothing more.
        self.write("vet.json", json.dumps({"links": {"exclude": [
            {"pattern": "(?i)^https?://example\\.org/"}]}}))
        result = self.vet("-links", "-timeout", "5")
        self.assertEqual(result.stdout.splitlines(), expected + [
            summary + b", 0 links checked, 2 excluded"], result)


class ReadmeSizeTest(VetTestCase):

    def test_a_readme_longer_than_github_shows_is_a_warning(self):
        self.write_list([member("tool", record("Proxy", "MITM", row(
            "Proxy/MITM", "tool", "https://example.org/tool")))])
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)
        rest = len(self.read("README.md")) - len(HEAD)
        # GitHub cuts a README after 500 KiB (512,000 bytes); the size shown
        # is rounded up.
        for size, shown in ((512000, None), (512001, b"501"),
                            (513 * 1024, b"513"), (611 * 1024 - 5, b"611")):
            with self.subTest(size=size):
                filler = size - rest - len(HEAD)
                lines = b"A long list of tools.\n" * (filler // 22)
                self.write("template/head.md",
                           HEAD + lines + b"x" * (filler - len(lines)))
                self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                                 .returncode, 0)
                self.assertEqual(len(self.read("README.md")), size)
                result = self.vet()
                warning = [] if shown is None else [
                    b"README.md: readme: README.md is %s KiB; GitHub shows "
                    b"only the first 500 KiB of a README" % shown]
                self.assertEqual(
                    (result.returncode, result.stdout.splitlines()),
                    (0, warning + [b"1 entry, 0 problems, %d warning%s" % (
                        len(warning), b"" if warning else b"s")]), result)


def rendered_cells(row):
    """The cells that GitHub's renderer makes of `row` under a header of ten
    columns: those up to the last non-empty one (it pads short rows)."""
    table = "|" + " h |" * 10 + "\n|" + "---|" * 10 + "\n" + row + "\n"
    proc = subprocess.run([CMARK, "-e", "table"], input=table.encode(),
                          capture_output=True, timeout=harness.TIMEOUT)
    body = proc.stdout.decode().split("<tbody>")[1]
    cells = re.findall(r"<td>(.*?)</td>", body, re.S)
    return max([i + 1 for i, c in enumerate(cells) if c.strip()] or [0])


@unittest.skipUnless(CMARK, "cmark-gfm is not installed")
class CellsAsRenderedTest(VetTestCase):

    def test_cells_rule_agrees_with_the_renderer(self):
        self.write("type.lst", "Scanner\n")
        repository = ("| Scanner/XSS | [%s](https://github.com/o/r) | %s | "
                      "![](https://img.shields.io/github/stars/o/r) | "
                      "![](https://img.shields.io/github/languages/top/o/r) |")
        manual = row("Scanner/XSS", "%s", "https://x.org") + "%s"
        for layout in (repository, manual):
            for name, desc in [("n", "plain"), ("a|b", "d"), ("a\\|b", "d"),
                               ("a\\\\|b", "d"), ("n", "`x|y`"),
                               ("n", "x \\"), ("n", "x|y|z")]:
                data = layout % (name, desc)
                with self.subTest(data=data):
                    self.write("data.json", "{\n" + member(
                        name, record("Scanner", "XSS", data)) + "\n}")
                    result = self.vet("-json")
                    cells = [p for p in json.loads(result.stdout)["problems"]
                             if p["rule"] == "cells"]
                    self.assertEqual(cells == [], rendered_cells(data) == 5,
                                     (rendered_cells(data), cells))


class BrokenDataJsonTest(VetTestCase):

    def test_place_and_words_as_the_other_programs_tell_them(self):
        self.write("type.lst", "Recon\n")
        for label, text, message in broken_catalogue_test.CASES:
            with self.subTest(label):
                self.write("data.json", text)
                place, words = message.split(b": ", 1)
                result = self.vet()
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (1, place + b": json: " + words +
                     b"\n0 entries, 1 problem, 0 warnings\n", b""))

    def test_no_rule_of_the_policy_after_a_broken_catalogue(self):
        """The allow list and the exclude patterns are held against the
        entries: with none read, each would seem unused."""
        self.write("type.lst", "Recon\n")
        self.write("vet.json", json.dumps({
            "links": {"exclude": [{"pattern": "^https://github\\.com/"}]},
            "repos": {"allow": [{"repo": "acme/a"}]}}))
        # Read, the list uses both.
        self.write("data.json", "{\n" + member("a", record("Recon", "m", row(
            "Recon/m", "a", "https://github.com/acme/a"))) + "\n}")
        self.assertEqual(self.vet().stdout.splitlines(), [
            b"README.md: readme: missing: run tabulate",
            b"1 entry, 1 problem, 0 warnings"])
        for label, text, message in broken_catalogue_test.CASES[:3]:
            with self.subTest(label):
                self.write("data.json", text)
                result = self.vet()
                place, words = message.split(b": ", 1)
                self.assertEqual((result.returncode, result.stdout), (
                    1, place + b": json: " + words +
                    b"\n0 entries, 1 problem, 0 warnings\n"))
        os.remove(self.path("data.json"))
        os.mkdir(self.path("data.json"))
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout), (
            1, b"data.json: json: cannot be read: is a directory\n"
               b"0 entries, 1 problem, 0 warnings\n"))

    def test_unreadable_data_json(self):
        self.write("type.lst", "Recon\n")
        os.mkdir(self.path("data.json"))
        result = self.vet("-json")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(json.loads(result.stdout)["problems"], [{
            "file": "data.json", "entry": None, "rule": "json",
            "severity": "error", "url": None,
            "message": "cannot be read: is a directory"}])


class CommandLineTest(VetTestCase):

    def test_bad_command_lines_exit_2_with_the_usage(self):
        for args, message in [
                (["-bogus"], b"vet: flag provided but not defined: -bogus\n"),
                (["-jobs"], b"vet: flag needs an argument: -jobs\n"),
                (["-timeout=0"], b'vet: invalid value "0" for -timeout: not '
                 b"a number of seconds above 0 and at most 86400\n"),
                ([".", "x"], b"vet: unexpected argument after the list "
                 b'directory: "x"\n')]:
            with self.subTest(args):
                result = self.vet(*args)
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(message), result)
                self.assertIn(b"\nUsage: ", result.stderr)

    def test_help_and_version(self):
        for args in (["-h"], ["--help"]):
            result = self.vet(*args)
            self.assertEqual((result.returncode, result.stdout), (0, b""))
            self.assertTrue(result.stderr.startswith(b"Usage: "), result)
        result = self.vet("-version")
        self.assertEqual(result.returncode, 0, result)
        self.assertRegex(result.stdout, rb"^vet \d+\.\d+\.\d+\n$")

    def test_report_that_cannot_be_written_exits_2(self):
        self.write("type.lst", "Recon\n")
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([VET, self.dir], stdout=full,
                                  stderr=subprocess.PIPE,
                                  timeout=harness.TIMEOUT)
        self.assertEqual((proc.returncode, proc.stderr), (
            2, b"vet: write standard output: no space left on device\n"))

    def test_unreadable_directory_exits_2(self):
        result = self.vet("missing")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"vet: missing: no such file or directory\n"))


if __name__ == "__main__":
    unittest.main()

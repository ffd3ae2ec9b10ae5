"""End-to-end tests of vet as the gate of pull requests nobody has reviewed:
values from the list and from the API's answers that would forge a line of
the CI log, rows whose Markdown GitHub reads otherwise than vet would, and
an API that fails or stalls. Servers on 127.0.0.1 only; every wait
bounded."""

import json
import os
import re
import shutil
import tempfile
import time
import unittest

import harness
import vet_links_test
import vet_repos_test
import vet_test
from graphql_server import repository
from vet_test import member, record, row

# Values that a log would take for more than one piece of text: line ends,
# a terminal's escape, the separators of Unicode, and workflow commands.
HOSTILE = [
    "a\nb",
    "a\rb",
    "a\r\n::warning ::forged",
    "\n::error file=README.md::injected",
    "a\x1b[31mred",
    "a\x00b",
    "a\x7fb",
    "a\u0085::error ::forged",
    "a\u2028::error ::forged",
    "a\u2029b",
    "::error file=README.md::injected",
    "  ::notice ::forged",
]

# The bytes that no output of vet may hold as they stand: C0 controls but
# the line feed, DEL, the C1 controls, U+2028 and U+2029.
RAW_CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|"
                         rb"\xe2\x80[\xa8\xa9]")
# A workflow command that vet writes with -github.
VET_COMMAND = re.compile(r"::(error|warning) file=[^:,]*(,line=\d+,col=\d+)?"
                         r",title=vet [a-z]+::")


class HostileHandler(vet_links_test.Handler):
    """/redirect-N sends the client on to a Location that holds HOSTILE[N]
    as raw bytes; every other path is not found."""

    def do_GET(self):
        self.server.record(self.path, None)
        if self.path.startswith("/redirect-"):
            value = HOSTILE[int(self.path[len("/redirect-"):])]
            # Only what HTTP can carry in a header: no line end.
            value = value.replace("\r", "").replace("\n", "")
            location = "/ok-" + value.encode().decode("latin-1")
            self.answer(301, [("Location", location)])
        elif self.path.startswith("/ok-"):
            self.answer(200)
        else:
            self.answer(404)


class UntrustedTestCase(vet_repos_test.ReposTestCase):

    def assertClean(self, text, what, commands=0):
        """No raw control byte in `text`, and no line of it that a runner
        would take for a workflow command but the `commands` lines that vet
        writes with -github."""
        self.assertIsNone(RAW_CONTROL.search(text),
                          "%s holds a raw control byte: %r" % (what, text))
        made = 0
        for line in text.decode("utf-8", "replace").split("\n"):
            if not line.lstrip().startswith("::"):
                continue
            self.assertRegex(line, VET_COMMAND, "%s: %r" % (what, text))
            made += 1
        self.assertEqual(made, commands, "%s: %r" % (what, text))


class LogInjectionTest(UntrustedTestCase):

    def test_a_row_link_with_a_line_end_stays_on_its_line(self):
        # The reproduction: a row link that would make its own line.
        link = "https://github.com/ffuf/ffuf\n::error file=README.md::injected"
        self.write_list([member("ffuf", record("Proxy", "MITM",
                                               row("Proxy/MITM", "ffuf",
                                                   link)))])
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)
        result = self.vet("-links", "-timeout", "5")
        self.assertEqual(result.returncode, 1, result)
        self.assertClean(result.stdout + result.stderr, "the text report")
        self.assertIn(b": https://github.com/ffuf/ffuf%0A::error "
                      b"file=README.md::injected\n", result.stdout)

    def write_hostile_list(self):
        """Every place of the list that reaches a message holds each of
        HOSTILE: names, types, methods, link texts and links, template
        links, the policy's patterns; the API answers each repository with
        a hostile name or error type. README.md current."""
        base = self.server.base

        def entry(name, link, type_="Proxy", method="MITM", group=None,
                  text=None):
            return member(name, record(type_, method, row(
                group or type_ + "/" + method,
                name if text is None else text, link)))

        members = []
        for i, value in enumerate(HOSTILE):
            members += [
                entry("name %d %s" % (i, value), "%s/%d" % (base, i)),
                entry("type %d" % i, "%s/t%d" % (base, i),
                      type_="Proxy" + value),
                entry("method %d" % i, "%s/m%d" % (base, i),
                      method="MITM" + value, group="Proxy/other"),
                entry("text %d" % i, "%s/x%d" % (base, i),
                      text="text %s" % value),
                entry("link %d" % i, "%s/%d%s" % (base, i, value)),
                entry("dead %d" % i, "%s/dead-%d%s" % (base, i, value)),
                entry("redirect %d" % i, "%s/redirect-%d" % (base, i)),
                entry("repo %d" % i,
                      "https://github.com/acme/renamed-%d" % i),
                entry("moved %d %s" % (i, value),
                      "https://github.com/acme/moved-%d" % i),
                entry("error %d" % i,
                      "https://github.com/acme/refused-%d" % i),
            ]
            self.api.table["acme/renamed-%d" % i] = repository(
                "acme/renamed-%d%s" % (i, value))
            self.api.table["acme/refused-%d" % i] = ("error", "E" + value)
            self.api.table["acme/moved-%d" % i] = repository("acme/new-%d" % i)
        self.write("data.json", "{\n" + ",\n".join(members) + "\n}")
        self.write("type.lst", "Proxy\n")
        self.write("template/head.md", "# Tools\n\n" + "".join(
            "[t%d](missing%d%s.md) [w%d](%s/dead-t%d%s)\n" % (
                i, i, value.replace("\n", "%0A").replace("\r", "%0D")
                .replace("\x00", "%00"), i, self.server.base, i,
                value.replace("\n", "%0A").replace("\r", "%0D"))
            for i, value in enumerate(HOSTILE)) + "\n")
        self.write("template/foot.md", vet_test.FOOT)
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)
        self.write("vet.json", json.dumps({
            "repos": {"api": self.api.url},
            "links": {"exclude": [{"pattern": "^unused" + re.escape(value)}
                                  for value in HOSTILE]}}))

    def test_hostile_values_reach_every_report_escaped(self):
        self.server = vet_links_test.Server(HostileHandler)
        self.addCleanup(self.server.stop)
        self.write_hostile_list()
        summary = self.outside_file("summary.md")
        runs = {}
        for form in ("text", "-json", "-github", "-summary"):
            args = ["-links", "-timeout", "5"]
            if form == "-summary":
                args += ["-summary", summary]
            elif form != "text":
                args.append(form)
            with self.subTest(form=form):
                result = self.repos(*args)
                self.assertEqual(result.returncode, 1, result)
                runs[form] = result
        problems = json.loads(runs["-json"].stdout)["problems"]
        # Each kind of value reached a message.
        rules = {p["rule"] for p in problems}
        self.assertLessEqual({"type", "row", "cells", "link", "redirect",
                              "moved", "repos", "policy"}, rules, problems)
        for form, result in runs.items():
            with self.subTest(form=form):
                self.assertClean(result.stdout, form + " output",
                                 len(problems) if form == "-github" else 0)
                self.assertClean(result.stderr, form + " errors")
        self.assertEqual(runs["text"].stdout.count(b"\n"), len(problems) + 1)
        with open(summary, "rb") as f:
            self.assertClean(f.read(), "the summary")

    def test_an_invalid_hostile_pattern_is_told_on_one_line(self):
        self.write_list([])
        for value in HOSTILE:
            with self.subTest(value=value):
                self.write("vet.json", json.dumps(
                    {"links": {"exclude": [{"pattern": "(" + value}]}}))
                result = self.vet()
                self.assertEqual(result.returncode, 2, result)
                self.assertClean(result.stdout + result.stderr, "the errors")
                self.assertEqual(result.stderr.count(b"\n"), 1, result)

    def outside_file(self, name):
        """A path outside the list, where vet may write."""
        folder = tempfile.mkdtemp(prefix="e2e-out-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return os.path.join(folder, name)

class BoundedApiTest(UntrustedTestCase):

    def links(self, count):
        return [("tool-%04d" % i, "https://github.com/acme/tool-%04d" % i)
                for i in range(count)]

    def test_an_api_that_always_fails_costs_few_requests(self):
        self.write_repos_list(self.links(1000))
        for status in (502, 500):
            with self.subTest(status=status):
                self.api.requests.clear()
                # Asked again at once: the backoff is not what is tested.
                self.api.fail_when = lambda request: (
                    status, "<html>failing</html>", [("Retry-After", "0")])
                result = self.repos()
                reason = {502: b"502 Bad Gateway",
                          500: b"500 Internal Server Error"}[status]
                self.assertEqual(result.stdout.splitlines(), [
                    b"data.json: repos: 1000 repositories not checked: " +
                    reason,
                    b"1000 entries, 0 problems, 1 warning, 0 repositories "
                    b"checked",
                ], result)
                self.assertLessEqual(len(self.api.requests), 30)

    def test_the_policy_timeout_bounds_the_api(self):
        self.write_repos_list(self.links(3), policy={"links": {"timeout": 1}})
        self.api.delay = 15  # longer than the limit, shorter than a run's
        started = time.monotonic()
        result = self.repos()
        self.assertLess(time.monotonic() - started, 10, result)
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 3 repositories not checked: timed out after "
            b"1 s",
            b"3 entries, 0 problems, 1 warning, 0 repositories checked",
        ], result)
        # -timeout wins over the policy, as for the links.
        result = self.repos("-timeout", "2")
        self.assertIn(b"not checked: timed out after 2 s\n", result.stdout)


class RowSpoofTest(vet_test.VetTestCase):

    def test_each_row_that_github_reads_otherwise_is_reported(self):
        why = " on GitHub: the name is read as Markdown"
        self.write_list([
            # The README links "a" to evil.example, and vet -links would
            # request only the row's own link.
            member("a](https://evil.example/)[", record(
                "Proxy", "MITM", row("Proxy/MITM",
                                     "a](https://evil.example/)[",
                                     "https://real.example/"))),
            # A backslash at the end of the name kills the link.
            member("tool\\", record(
                "Proxy", "MITM", row("Proxy/MITM", "tool\\",
                                     "https://tool.example/"))),
            # A backslash at the end of the description merges two cells.
            member("merged", record(
                "Proxy", "MITM", row("Proxy/MITM", "merged",
                                     "https://merged.example/").replace(
                                         "|  d|", "|  d\\|"))),
        ])
        self.assertEqual(harness.run(harness.TABULATE, cwd=self.dir)
                         .returncode, 0)
        result = self.vet()
        self.assertEqual(result.stdout.decode().splitlines(), [
            'data.json:2:2: "a](https://evil.example/)[": row: the name\'s '
            'cell shows a link "a" to https://evil.example/' + why,
            'data.json:4:2: "merged": cells: the row makes 4 table cells, '
            'not 5: a "|" in a value must be written "\\|"',
            'data.json:3:2: "tool\\\\": row: the name\'s cell shows no '
            'link' + why,
            "3 entries, 3 problems, 0 warnings",
        ], result)
        self.assertEqual(result.returncode, 1, result)


if __name__ == "__main__":
    unittest.main()

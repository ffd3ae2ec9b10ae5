"""End-to-end tests of vet -repos and -cache: the built program against a
stand-in for the code host's GraphQL API on 127.0.0.1 (graphql_server),
which answers from a table and records every request; each rule, every way
an answer can fail, the quota, the token's road, and the cache."""

import datetime
import json
import os
import re
import subprocess
import time
import unittest

import harness
import vet_links_test
import vet_test
from graphql_server import GraphQlServer, repository
from vet_test import member, record, repository_row, row

TOKEN = "ghp_e2eSECRETtokenQJ7"


def days_ago(days):
    """The API's form of the time `days` days and an hour ago."""
    when = (datetime.datetime.now(datetime.timezone.utc)
            - datetime.timedelta(days=days, hours=1))
    return when.strftime("%Y-%m-%dT%H:%M:%SZ"), when.strftime("%Y-%m-%d")


class PageHandler(vet_links_test.Handler):
    """The pages of the links that are not repositories."""

    def do_GET(self):
        self.server.record(self.path, self.headers.get("Authorization"))
        # A rate limit without a delay, and a bot challenge: neither is a
        # verdict.
        if self.path == "/challenge":
            self.answer(403, [("cf-mitigated", "challenge")])
        else:
            self.answer({"/missing": 404, "/limited": 429}.get(self.path, 200))


def page_server():
    return vet_links_test.Server(PageHandler)


class ReposTestCase(vet_test.VetTestCase):

    def setUp(self):
        super().setUp()
        # The caller's own tokens never reach a test run.
        for name in ("GITHUB_TOKEN", "GH_TOKEN"):
            if name in os.environ:
                self.addCleanup(os.environ.__setitem__, name,
                                os.environ.pop(name))
        self.api = GraphQlServer()
        self.addCleanup(self.api.stop)

    def write_repos_list(self, links, policy=None):
        """A list whose entries (name, URL) link `links`, README current,
        and a vet.json that points repos.api at the test server."""
        self.write_list([
            member(name, record("Proxy", "MITM", row("Proxy/MITM", name, url)))
            for name, url in links])
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        policy = json.loads(json.dumps(policy or {}))
        policy.setdefault("repos", {})["api"] = self.api.url
        self.write("vet.json", json.dumps(policy, indent=1))
        # The place of each entry's name: one member a line after "{".
        return {name: 2 + i for i, (name, _) in enumerate(links)}

    def allow_place(self, repo):
        """b"vet.json:LINE:COLUMN:" of the allow entry of `repo`: its opening
        brace, where its warning stands."""
        text = self.read("vet.json").decode()
        brace = text.rfind("{", 0, text.index('"repo": "%s"' % repo))
        return b"vet.json:%d:%d:" % (text.count("\n", 0, brace) + 1,
                                     brace - text.rfind("\n", 0, brace))

    def repos(self, *args, env=None, token=TOKEN):
        full = {} if token is None else {"GITHUB_TOKEN": token}
        full.update(env or {})
        return harness.run(vet_test.VET, ["-repos"] + list(args), cwd=self.dir,
                           env=full)

    def links(self, count, prefix="acme/tool"):
        return [("tool-%03d" % i, "https://github.com/%s-%03d" % (prefix, i))
                for i in range(count)]

    def assertNoToken(self, *texts):
        for text in texts:
            if isinstance(text, str):
                text = text.encode()
            self.assertNotIn(TOKEN.encode(), text)
            self.assertNotIn(b"SECRET", text)


def line(place, name, rule, message):
    return ('data.json:%d:2: "%s": %s: %s' % (place[name], name, rule,
                                              message)).encode()


class RulesTest(ReposTestCase):

    def test_each_rule_on_its_entry_from_one_request(self):
        stale_date, stale_day = days_ago(400)
        self.api.table = {
            "acme/archived": repository("acme/archived", archived=True),
            "acme/disabled": repository("acme/disabled", disabled=True),
            "acme/gone": "gone",
            "acme/renamed": repository("Acme/Renamed-Tool"),
            "acme/twowords": repository("acme/new"),
            "acme/stale": repository("acme/stale", committed=stale_date),
            "acme/pushed": repository("acme/pushed", committed=None,
                                      pushed=stale_date),
            "acme/forbidden": ("error", "FORBIDDEN"),
            "acme/case": repository("ACME/Case"),
        }
        links = [
            ("archived", "https://github.com/acme/archived"),
            ("case", "https://github.com/acme/case"),
            ("disabled", "https://github.com/acme/disabled/tree/main"),
            ("forbidden", "https://github.com/acme/forbidden"),
            ("gone", "https://github.com/acme/gone"),
            ("healthy", "https://github.com/acme/healthy.git"),
            ("other", "https://example.org/acme/other"),
            ("pushed", "https://github.com/acme/pushed"),
            ("renamed", "https://github.com/acme/renamed"),
            ("stale", "https://github.com/acme/stale"),
            ("two words", "https://github.com/acme/twowords"),
        ]
        place = self.write_repos_list(links)
        result = self.repos()
        fix = "moved to https://github.com/%s (fix: enlist -edit %s -url " \
              "https://github.com/%s)"
        expected = [
            b"data.json: repos: 1 repository not checked: API error FORBIDDEN",
            line(place, "archived", "archived", "the repository is archived"),
            line(place, "disabled", "disabled",
                 "the repository is disabled by the host"),
            line(place, "gone", "gone",
                 "the repository does not exist, or is private"),
            line(place, "pushed", "stale",
                 "no commit for 400 days (last %s)" % stale_day),
            line(place, "renamed", "moved",
                 fix % ("Acme/Renamed-Tool", "renamed", "Acme/Renamed-Tool")),
            line(place, "stale", "stale",
                 "no commit for 400 days (last %s)" % stale_day),
            line(place, "two words", "moved",
                 fix % ("acme/new", "'two words'", "acme/new")),
            b"11 entries, 3 problems, 5 warnings, 9 repositories checked",
        ]
        self.assertEqual(result.stdout.splitlines(), expected, result)
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        # One request: NOT_FOUND and another error beside good aliases.
        self.assertEqual(len(self.api.requests), 1)
        self.assertEqual(sorted(self.api.requests[0].asked), sorted(
            url.split("github.com/")[1].split("/tree")[0].replace(".git", "")
            for _, url in links if "github.com" in url))
        self.assertEqual(self.api.requests[0].headers["authorization"],
                         "bearer " + TOKEN)

        report = json.loads(self.repos("-json").stdout)
        self.assertEqual(report["repos"], {
            "checked": 9, "archived": 1, "disabled": 1, "gone": 1,
            "moved": 2, "stale": 2, "unknown": 1})
        self.assertEqual(
            {p["entry"]: p["url"] for p in report["problems"]}["gone"],
            "https://github.com/acme/gone")

    def test_the_json_report_carries_the_fix_and_the_new_page(self):
        self.api.table = {"acme/twowords": repository("acme/new")}
        self.write_repos_list([
            ("same", "https://github.com/acme/same"),
            ("two words", "https://github.com/acme/twowords"),
        ])
        result = self.repos("-json")
        self.assertEqual(result.returncode, 0, result)
        problems = json.loads(result.stdout)["problems"]
        fix = "enlist -edit 'two words' -url https://github.com/acme/new"
        self.assertEqual(problems, [{
            "file": "data.json", "line": 3, "column": 2,
            "entry": "two words", "rule": "moved", "severity": "warning",
            "message": "moved to https://github.com/acme/new (fix: %s)" % fix,
            "url": "https://github.com/acme/twowords", "fix": fix,
            "moved_to": "https://github.com/acme/new"}])

    def test_the_fix_of_a_moved_entry_works_in_a_shell(self):
        self.api.table = {
            "acme/twowords": repository("acme/new"),
            "acme/quoted": repository("other/quoted"),
        }
        self.write_repos_list([
            ("it's $HOME", "https://github.com/acme/quoted"),
            ("two words", "https://github.com/acme/twowords"),
        ])
        # Rows as enlist writes them for repository pages, with a
        # maintainer's own description and another type and method.
        self.write_list([
            member(name, record("Recon", "Own: method", repository_row(
                "Recon/Own: method", name, "https://github.com" + path, path,
                "Kept: as the maintainer wrote it")))
            for name, path in (("it's $HOME", "/acme/quoted"),
                               ("two words", "/acme/twowords"))])
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        result = self.repos()
        self.assertEqual(result.returncode, 0, result)
        fixes = re.findall(rb"\(fix: (enlist .*)\)$", result.stdout,
                           re.MULTILINE)
        self.assertEqual(len(fixes), 2, result)
        # Each command, pasted into a shell as printed, keeps the entry's
        # name, description, type and method; it reads nothing and fetches
        # nothing.
        enlist_dir = os.path.dirname(os.path.abspath(harness.ENLIST))
        for fix in fixes:
            command = fix.decode()
            done = subprocess.run(
                ["sh", "-c", command], cwd=self.dir, capture_output=True,
                stdin=subprocess.DEVNULL, timeout=harness.TIMEOUT,
                env={"PATH": enlist_dir + os.pathsep + os.environ["PATH"]})
            self.assertEqual(done.returncode, 0, (command, done))
        # Each row is what enlist writes for the new page and the same
        # answers.
        self.assertEqual(json.loads(self.read("data.json")), {
            name: record("Recon", "Own: method", repository_row(
                "Recon/Own: method", name, "https://github.com" + path, path,
                "Kept: as the maintainer wrote it"))
            for name, path in (("it's $HOME", "/other/quoted"),
                               ("two words", "/acme/new"))})
        # Fixed: the same names, no move left.
        self.api.table.update({"other/quoted": repository("other/quoted"),
                               "acme/new": repository("acme/new")})
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        result = self.repos()
        self.assertEqual(result.stdout,
                         b"2 entries, 0 problems, 0 warnings, "
                         b"2 repositories checked\n", result)

    def test_policy_severities_and_the_allow_list(self):
        stale_date, _ = days_ago(40)
        self.api.table = {
            "acme/archived": repository("acme/archived", archived=True),
            "acme/stale": repository("acme/stale", committed=stale_date),
            "acme/both": repository("acme/both", archived=True,
                                    committed=stale_date),
        }
        place = self.write_repos_list([
            ("archived", "https://github.com/acme/archived"),
            ("both", "https://github.com/acme/both"),
            ("stale", "https://github.com/acme/stale"),
        ], policy={"repos": {
            "archived": "warn", "stale": "error", "stale_days": 30,
            "allow": [
                {"repo": "ACME/Both", "rules": ["stale", "archived"],
                 "reason": "finished and still useful"},
                {"repo": "nobody/none", "rules": ["gone"]},
            ]}})
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            self.allow_place("nobody/none") + b' policy: allowed repository '
            b'"nobody/none" matches no entry',
            line(place, "archived", "archived", "the repository is archived"),
            line(place, "stale", "stale",
                 "no commit for 40 days (last %s)" % stale_date[:10]),
            b"3 entries, 1 problem, 2 warnings, 3 repositories checked",
        ], result)
        self.assertEqual(result.returncode, 1, result)

    def test_a_broken_policy_is_a_usage_error(self):
        self.write_repos_list([("a", "https://github.com/acme/a")])
        self.write("vet.json", '{"repos": {\n  "stale": "sometimes"}}')
        result = self.repos()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            2, b"", b'vet.json:2:3: policy: repos.stale: expected "warn", '
                    b'"error" or "off"\n'))
        self.assertEqual(self.api.requests, [])
        # Read without -repos too: a typo never waits for the day it matters.
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        os.remove(self.path("vet.json"))
        os.mkdir(self.path("vet.json"))
        result = self.vet()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            2, b"", b"vet: open vet.json: not a regular file\n"))

    def test_names_that_need_escaping_reach_the_api_as_typed(self):
        self.write_repos_list([
            ("quote", "https://github.com/o%22wn/na%5Cme"),
            ("unicode", "https://github.com/caf%C3%A9/%E2%9C%93"),
            ("braces", "https://github.com/a%29%20%7B%20x%20%7D/b"),
        ])
        result = self.repos()
        # The stand-in answers with the names as asked, which are no names
        # of the code host: not taken.
        self.assertEqual(result.stdout,
                         b"data.json: repos: 3 repositories not checked: "
                         b"malformed answer\n"
                         b"3 entries, 0 problems, 1 warning, "
                         b"0 repositories checked\n", result)
        self.assertEqual(sorted(self.api.asked()[0]),
                         sorted(['o"wn/na\\me', "caf\u00e9/\u2713",
                                 "a) { x }/b"]))


class FailureTest(ReposTestCase):

    def test_a_gateway_failure_is_asked_again(self):
        self.write_repos_list(self.links(3))
        self.api.script = {1: (502, "<html>bad gateway</html>", [])}
        started = time.monotonic()
        result = self.repos()
        self.assertEqual(result.stdout,
                         b"3 entries, 0 problems, 0 warnings, "
                         b"3 repositories checked\n", result)
        self.assertEqual(len(self.api.requests), 2)
        self.assertEqual(self.api.requests[0].asked, self.api.requests[1].asked)
        self.assertGreaterEqual(time.monotonic() - started, 1)  # the backoff

    def test_a_failing_batch_is_split_once(self):
        self.api.table = {"acme/tool-002": repository("acme/tool-002",
                                                      archived=True)}
        self.api.fail_when = lambda request: (
            (500, "oops", []) if "acme/tool-005" in request.asked else None)
        place = self.write_repos_list(self.links(8))
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 4 repositories not checked: 500 Internal "
            b"Server Error",
            line(place, "tool-002", "archived", "the repository is archived"),
            b"8 entries, 1 problem, 1 warning, 4 repositories checked",
        ], result)
        sizes = sorted(len(asked) for asked in self.api.asked())
        self.assertEqual(sizes, [4, 4, 8])

    def test_a_malformed_answer_is_no_verdict(self):
        self.api.table = {"acme/tool-000": "gone"}
        self.api.fail_when = lambda request: (200, "{not json", [])
        self.write_repos_list(self.links(3))
        result = self.repos("-json")
        report = json.loads(result.stdout)
        self.assertEqual([(p["file"], p["rule"], p["severity"], p["message"])
                          for p in report["problems"]], [
            ("data.json", "repos", "warning",
             "3 repositories not checked: malformed answer")])
        self.assertEqual(report["repos"]["unknown"], 3)
        self.assertEqual(report["repos"]["checked"], 0)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(self.api.requests), 3)  # split once

    def test_a_spent_quota_stops_the_check(self):
        self.api.quota = 1
        self.write_repos_list(self.links(250))
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 150 repositories not checked: rate limit, "
            b"resets at 01:00 UTC",
            b"250 entries, 0 problems, 1 warning, 100 repositories checked",
        ], result)
        # Two were in flight at once; the third batch never went out.
        self.assertEqual(len(self.api.requests), 2)

    def test_batches_of_one_hundred(self):
        for count, sizes in ((100, [100]), (101, [100, 1])):
            with self.subTest(count=count):
                self.api.requests.clear()
                self.write_repos_list(self.links(count))
                result = self.repos()
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(sorted((len(a) for a in self.api.asked()),
                                        reverse=True), sizes)
                asked = [name for a in self.api.asked() for name in a]
                self.assertEqual(len(set(asked)), count)

    def test_an_unreachable_api_is_no_verdict(self):
        port = harness.closed_port()
        self.write_repos_list(self.links(2), policy={"repos": {}})
        policy = json.loads(self.read("vet.json"))
        policy["repos"]["api"] = "http://127.0.0.1:%d/graphql" % port
        self.write("vet.json", json.dumps(policy))
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 2 repositories not checked: connection "
            b"refused",
            b"2 entries, 0 problems, 1 warning, 0 repositories checked",
        ], result)
        self.assertEqual(result.returncode, 0, result)


class TokenTest(ReposTestCase):

    def test_no_token_is_a_usage_error(self):
        self.write_repos_list([("a", "https://github.com/acme/a")])
        for env in ({}, {"GITHUB_TOKEN": "", "GH_TOKEN": ""}):
            result = self.repos(env=env, token=None)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (2, b"", b"vet: -repos needs a token in "
                                      b"GITHUB_TOKEN\n"))
        result = self.repos(env={"GH_TOKEN": "other"}, token=None)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(self.api.requests[-1].headers["authorization"],
                         "bearer other")
        self.assertEqual(len(self.api.requests), 1)

    def test_the_token_goes_to_the_api_alone_and_is_never_shown(self):
        pages = page_server()
        self.addCleanup(pages.stop)
        self.api.table = {"acme/gone": "gone"}
        self.write_repos_list([
            ("gone", "https://github.com/acme/gone"),
            ("missing", pages.base + "/missing"),
            ("page", pages.base + "/page"),
        ])
        results = [self.repos("-links", "-cache", "cache.json"),
                   self.repos("-links", "-json"),
                   self.repos("-links", "-github", "-summary", "summary.md")]
        for result in results:
            self.assertEqual(result.returncode, 1, result)
            self.assertNoToken(result.stdout, result.stderr)
        self.assertNoToken(self.read("cache.json"), self.read("summary.md"))
        self.assertIn(b"| gone | error |", self.read("summary.md"))
        # No warning of the cache that was not there yet: a cold start.
        self.assertEqual(results[0].stdout.splitlines()[-1],
                         b"3 entries, 2 problems, 0 warnings, "
                         b"2 links checked, 1 repository checked")
        # The repository's page is asked through the API only; the pages of
        # the other host see no Authorization at all.
        self.assertEqual(sorted(pages.requests),
                         sorted([("/missing", None), ("/page", None)] * 3))
        for request in self.api.requests:
            self.assertEqual(request.headers["authorization"],
                             "bearer " + TOKEN)

    def test_a_refused_token_ends_the_run(self):
        bad = json.dumps({"message": "Bad credentials",
                          "documentation_url": "https://docs.github.com"})
        for status, variable, reason in (
                (401, "GITHUB_TOKEN", b"401 Unauthorized"),
                (403, "GH_TOKEN", b"403 Forbidden")):
            with self.subTest(status=status):
                # A server of its own: the last run's second request may
                # still be on its way to the first.
                self.api = GraphQlServer()
                self.addCleanup(self.api.stop)
                self.write_repos_list(self.links(250))
                self.api.fail_when = lambda request: (status, bad, [])
                result = self.repos("-cache", "cache.json",
                                    env={variable: TOKEN}, token=None)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (2, b"", b"vet: the API refused the token in %s: %s\n"
                     % (variable.encode(), reason)))
                # Two at most were in flight; no batch is asked again.
                self.assertLessEqual(len(self.api.requests), 2)
                self.assertNoToken(result.stdout, result.stderr)

    def test_answers_that_refuse_no_token_stay_warnings(self):
        limited = json.dumps({"errors": [
            {"type": "RATE_LIMITED", "message": "API rate limit exceeded"}]})
        spent = [("X-RateLimit-Remaining", "0"),
                 ("X-RateLimit-Reset", "1767229200")]
        cases = [
            ("quota spent", (403, limited, spent),
             b"rate limit, resets at 01:00 UTC"),
            ("quota in the answer", (200, limited, []), b"rate limit"),
            ("no scope", (403, json.dumps(
                {"message": "Resource not accessible by integration"}), []),
             b"403 Forbidden"),
        ]
        self.write_repos_list(self.links(2))
        for label, answer, reason in cases:
            with self.subTest(label):
                self.api.fail_when = lambda request: answer
                result = self.repos()
                self.assertEqual(result.stdout.splitlines(), [
                    b"data.json: repos: 2 repositories not checked: " + reason,
                    b"2 entries, 0 problems, 1 warning, "
                    b"0 repositories checked"], result)
                self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_a_plain_http_api_elsewhere_is_refused(self):
        self.write_repos_list([("a", "https://github.com/acme/a")])
        self.write("vet.json",
                   '{"repos": {"api": "http://api.example.com/graphql"}}')
        result = self.repos()
        self.assertEqual((result.returncode, result.stdout), (2, b""), result)
        self.assertEqual(result.stderr,
                         b"vet.json:1:12: policy: repos.api: expected an "
                         b"https URL, or http to a loopback address\n")


class CacheTest(ReposTestCase):

    def setUp(self):
        super().setUp()
        self.pages = page_server()
        self.addCleanup(self.pages.stop)
        self.api.table = {"acme/old": repository("acme/old", archived=True)}
        self.place = self.write_repos_list([
            ("missing", self.pages.base + "/missing"),
            ("old", "https://github.com/acme/old"),
            ("page", self.pages.base + "/page"),
            ("secret", "http://u:pw@127.0.0.1:%d/private"
             % self.pages.port),
            ("tool", "https://github.com/acme/tool"),
        ])

    def requests(self):
        return len(self.api.requests) + len(self.pages.requests)

    def run_cached(self):
        return self.repos("-links", "-cache", "cache.json")

    def test_a_second_run_asks_nothing(self):
        first = self.run_cached()
        self.assertEqual(self.requests(), 4)  # the API once, three pages
        self.assertEqual(first.returncode, 1, first)
        # A cold start, as every CI cache's first run: nothing to say.
        self.assertNotIn(b"cache", first.stdout)
        self.assertEqual(first.stderr, b"")
        cache = json.loads(self.read("cache.json"))
        self.assertEqual(sorted(cache["repos"]), ["acme/old", "acme/tool"])
        self.assertNotIn("pw", json.dumps(cache))
        self.assertNoToken(self.read("cache.json"))

        second = self.run_cached()
        # Only the link with credentials, which is never kept, is asked.
        self.assertEqual(self.requests(), 5)
        self.assertEqual(self.pages.requests[-1],
                         ("/private", "Basic dTpwdw=="))
        self.assertEqual(second.stdout.splitlines()[:-1],
                         first.stdout.splitlines()[:-1])
        self.assertEqual(second.stdout.splitlines()[-1],
                         b"5 entries, 2 problems, 0 warnings, "
                         b"3 links checked, 2 repositories checked", second)
        self.assertEqual(second.returncode, 1, second)

    def test_expired_results_are_asked_again(self):
        self.run_cached()
        cache = json.loads(self.read("cache.json"))
        for results in (cache["links"], cache["repos"]):
            for result in results.values():
                result["fetched"] -= 25 * 3600
        self.write("cache.json", json.dumps(cache))
        again = self.run_cached()
        self.assertEqual(self.requests(), 8)
        self.assertEqual(again.returncode, 1, again)
        # A shorter age in the policy makes the fresh ones old too.
        policy = json.loads(self.read("vet.json"))
        policy["cache"] = {"max_age_hours": 0}
        self.write("vet.json", json.dumps(policy))
        self.run_cached()
        self.assertEqual(self.requests(), 12)

    def test_what_tells_nothing_is_never_kept(self):
        self.write_repos_list([
            ("challenge", self.pages.base + "/challenge"),
            ("excluded", self.pages.base + "/excluded"),
            ("limited", self.pages.base + "/limited"),
            ("page", self.pages.base + "/page"),
        ], policy={"links": {"retries": 0,
                             "exclude": [{"pattern": "/excluded$"}]}})
        first = self.run_cached()
        self.assertEqual(first.returncode, 0, first)
        self.assertEqual(first.stdout.splitlines()[-1],
                         b"4 entries, 0 problems, 2 warnings, 3 links checked, "
                         b"1 excluded, 2 not verified, "
                         b"0 repositories checked", first)
        cache = json.loads(self.read("cache.json"))
        self.assertEqual(list(cache["links"]), [self.pages.base + "/page"])
        second = self.run_cached()
        self.assertEqual(second.stdout.splitlines()[:-1],
                         first.stdout.splitlines()[:-1], second)
        self.assertEqual(sorted(path for path, _ in self.pages.requests),
                         ["/challenge", "/challenge", "/limited", "/limited",
                          "/page"])
        # A change to how answers are judged asks the kept links again.
        policy = json.loads(self.read("vet.json"))
        policy["links"]["status"] = {"404": "warn"}
        self.write("vet.json", json.dumps(policy))
        self.run_cached()
        self.assertEqual(sorted(path for path, _ in self.pages.requests
                                if path == "/page"), ["/page", "/page"])

    def test_a_broken_cache_is_a_cold_start(self):
        self.write("cache.json", b"{\"vet cache\": 1, \"links\": ")
        result = self.run_cached()
        self.assertEqual(self.requests(), 4)
        self.assertEqual(result.stdout.splitlines()[0],
                         b"cache.json: cache: is not a cache file of vet "
                         b"(1:27: unexpected end of the text); every result "
                         b"is fetched again")
        self.assertEqual(result.returncode, 1, result)
        json.loads(self.read("cache.json"))  # written afresh, whole
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["README.md", "cache.json", "data.json", "template",
                          "type.lst", "vet.json"])


GIT = ["git", "-c", "user.name=vet test", "-c", "user.email=vet@test.invalid",
       "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"]


class ChangedTest(ReposTestCase):

    def git(self, *args):
        subprocess.run(GIT + list(args), cwd=self.dir, check=True,
                       capture_output=True, timeout=harness.TIMEOUT)

    def test_only_new_and_changed_repositories_are_asked(self):
        pages = page_server()
        self.addCleanup(pages.stop)
        self.git("init", "-q")
        policy = {"repos": {"allow": [{"repo": "acme/same"},
                                      {"repo": "nobody/none"}]}}
        self.write_repos_list([
            ("changed", "https://github.com/acme/old"),
            ("page", pages.base + "/page"),
            ("same", "https://github.com/acme/same"),
        ], policy=policy)
        self.git("add", "-A")
        self.git("commit", "-q", "-m", "list")
        self.write_repos_list([
            ("added", "https://github.com/acme/added"),
            ("changed", "https://github.com/acme/new"),
            ("new page", pages.base + "/new-page"),
            ("page", pages.base + "/page"),
            ("same", "https://github.com/acme/same"),
        ], policy=policy)
        env = {"GIT_CEILING_DIRECTORIES": os.path.dirname(self.dir)}
        result = self.repos("-links", "-changed", "HEAD", env=env)
        self.assertEqual(self.api.asked(), [["acme/added", "acme/new"]])
        self.assertEqual(pages.requests, [("/new-page", None)])
        # The allow list is held against the whole list.
        self.assertEqual(result.stdout.splitlines()[-2:], [
            self.allow_place("nobody/none") + b' policy: allowed repository '
            b'"nobody/none" matches no entry',
            b"5 entries, 0 problems, 1 warning, 1 link checked, "
            b"2 repositories checked"], result)
        self.assertEqual(result.returncode, 0, result)


if __name__ == "__main__":
    unittest.main()

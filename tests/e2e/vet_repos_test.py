"""End-to-end tests of vet -repos and -cache: the built program against a
stand-in for the code host's GraphQL API on 127.0.0.1 (graphql_server),
which answers from a table and records every request; each rule, every way
an answer can fail, the quota, the token's road, and the cache."""

import datetime
import json
import os
import socket
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness
import vet_test
from graphql_server import GraphQlServer, repository
from vet_test import member, record, row

TOKEN = "ghp_e2eSECRETtokenQJ7"
WAIT = 10


def days_ago(days):
    """The API's form of the time `days` days and an hour ago."""
    when = (datetime.datetime.now(datetime.timezone.utc)
            - datetime.timedelta(days=days, hours=1))
    return when.strftime("%Y-%m-%dT%H:%M:%SZ"), when.strftime("%Y-%m-%d")


class LinkHandler(BaseHTTPRequestHandler):
    """A page server for the links that are not repositories."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.record(self.path, self.headers.get("Authorization"))
        body = b"<html>page</html>\n"
        self.send_response(404 if self.path == "/missing" else 200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class LinkServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # vet leaves once it has the headers

    def __init__(self):
        super().__init__(("127.0.0.1", 0), LinkHandler)
        self.lock = threading.Lock()
        self.requests = []
        self.thread = threading.Thread(target=self.serve_forever,
                                       kwargs={"poll_interval": 0.05})
        self.thread.daemon = True
        self.thread.start()

    def record(self, path, authorization):
        with self.lock:
            self.requests.append((path, authorization))

    def stop(self):
        self.shutdown()
        self.thread.join(WAIT)
        self.server_close()

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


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

    def repos(self, *args, env=None, token=TOKEN):
        full = {} if token is None else {"GITHUB_TOKEN": token}
        full.update(env or {})
        return harness.run(vet_test.VET, ["-repos"] + list(args), cwd=self.dir,
                           env=full)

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
        fix = "moved to https://github.com/%s (fix: enlist -url " \
              "https://github.com/%s -name %s)"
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
                 fix % ("Acme/Renamed-Tool", "Acme/Renamed-Tool", "renamed")),
            line(place, "stale", "stale",
                 "no commit for 400 days (last %s)" % stale_day),
            line(place, "two words", "moved",
                 fix % ("acme/new", "acme/new", "'two words'")),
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
        # The warning stands at the allow entry's opening brace.
        policy_text = self.read("vet.json").decode()
        brace = policy_text.rfind(
            "{", 0, policy_text.index('"repo": "nobody/none"'))
        unused_line = policy_text.count("\n", 0, brace) + 1
        unused_column = brace - policy_text.rfind("\n", 0, brace)
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b'vet.json:%d:%d: policy: allowed repository "nobody/none" '
            b"matches no entry" % (unused_line, unused_column),
            line(place, "archived", "archived", "the repository is archived"),
            line(place, "stale", "stale",
                 "no commit for 40 days (last %s)" % stale_date[:10]),
            b"3 entries, 1 problems, 2 warnings, 3 repositories checked",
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
        self.assertEqual(result.stdout,
                         b"3 entries, 0 problems, 0 warnings, "
                         b"3 repositories checked\n", result)
        self.assertEqual(sorted(self.api.asked()[0]),
                         sorted(['o"wn/na\\me', "caf\u00e9/\u2713",
                                 "a) { x }/b"]))


class FailureTest(ReposTestCase):

    def links(self, count, prefix="acme/tool"):
        return [("tool-%03d" % i, "https://github.com/%s-%03d" % (prefix, i))
                for i in range(count)]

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

    def test_a_failing_batch_is_split_down_to_the_bad_alias(self):
        self.api.table = {"acme/tool-002": repository("acme/tool-002",
                                                      archived=True)}
        self.api.fail_when = lambda request: (
            (500, "oops", []) if "acme/tool-005" in request.asked else None)
        place = self.write_repos_list(self.links(8))
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 1 repository not checked: 500 Internal "
            b"Server Error",
            line(place, "tool-002", "archived", "the repository is archived"),
            b"8 entries, 1 problems, 1 warnings, 7 repositories checked",
        ], result)
        sizes = sorted(len(asked) for asked in self.api.asked())
        self.assertEqual(sizes, [1, 1, 2, 2, 4, 4, 8])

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
        self.assertEqual(len(self.api.requests), 5)  # split down to ones

    def test_a_spent_quota_stops_the_check(self):
        self.api.quota = 1
        self.write_repos_list(self.links(250))
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 150 repositories not checked: rate limit, "
            b"resets at 01:00 UTC",
            b"250 entries, 0 problems, 1 warnings, 100 repositories checked",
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
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        self.write_repos_list(self.links(2), policy={"repos": {}})
        policy = json.loads(self.read("vet.json"))
        policy["repos"]["api"] = "http://127.0.0.1:%d/graphql" % port
        self.write("vet.json", json.dumps(policy))
        result = self.repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 2 repositories not checked: connection "
            b"refused",
            b"2 entries, 0 problems, 1 warnings, 0 repositories checked",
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
        pages = LinkServer()
        self.addCleanup(pages.stop)
        self.api.table = {"acme/gone": "gone"}
        self.write_repos_list([
            ("gone", "https://github.com/acme/gone"),
            ("missing", pages.base + "/missing"),
            ("page", pages.base + "/page"),
        ])
        results = [self.repos("-links", "-cache", "cache.json"),
                   self.repos("-links", "-json")]
        for result in results:
            self.assertEqual(result.returncode, 1, result)
            self.assertNoToken(result.stdout, result.stderr)
        self.assertNoToken(self.read("cache.json"))
        # The cache's own warning: there was none yet.
        self.assertEqual(results[0].stdout.splitlines()[-1],
                         b"3 entries, 2 problems, 1 warnings, "
                         b"2 links checked, 1 repository checked")
        # The repository's page is asked through the API only; the pages of
        # the other host see no Authorization at all.
        self.assertEqual(sorted(pages.requests),
                         sorted([("/missing", None), ("/page", None)] * 2))
        for request in self.api.requests:
            self.assertEqual(request.headers["authorization"],
                             "bearer " + TOKEN)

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
        self.pages = LinkServer()
        self.addCleanup(self.pages.stop)
        self.api.table = {"acme/old": repository("acme/old", archived=True)}
        self.place = self.write_repos_list([
            ("missing", self.pages.base + "/missing"),
            ("old", "https://github.com/acme/old"),
            ("page", self.pages.base + "/page"),
            ("secret", "http://u:pw@127.0.0.1:%d/private"
             % self.pages.server_address[1]),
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
        self.assertIn(b"cache.json: cache: cannot be read: no such file or "
                      b"directory; every result is fetched again",
                      first.stdout)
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
                         first.stdout.splitlines()[1:-1])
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


if __name__ == "__main__":
    unittest.main()

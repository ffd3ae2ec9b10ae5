"""End-to-end tests of vet -repos beyond GitHub: the built program against
stand-ins for GitLab (GraphQL and REST) and Forgejo (REST) on 127.0.0.1
(graphql_server), each answering from a table and recording every request:
each verdict on each host, the REST follow-up, the batches, subgroups and
project pages, an instance of vet.json, where each token goes, and a host
that is down."""

import json
import unittest

import harness
import vet_test
from graphql_server import (ForgejoServer, GitlabServer, GraphQlServer,
                            forgejo_repository, project)
from vet_repos_test import ReposTestCase, days_ago
from vet_test import member, record, row

# One token per host, each seen by its own stand-in alone.
TOKENS = {
    "GITHUB_TOKEN": "ghp_e2eSECRETgithubQJ1",
    "GITLAB_TOKEN": "glpat-e2eSECRETgitlabQJ2",
    "CODEBERG_TOKEN": "cb-e2eSECRETcodebergQJ3",
    "EXAMPLE_TOKEN": "ex-e2eSECRETexampleQJ4",
}


class OtherHostsTestCase(ReposTestCase):

    def setUp(self):
        super().setUp()
        self.gitlab = GitlabServer()
        self.addCleanup(self.gitlab.stop)
        self.forgejo = ForgejoServer()
        self.addCleanup(self.forgejo.stop)

    def write_hosts_list(self, links, hosts=None):
        """A list of `links` (name, URL), README current, and a vet.json
        whose gitlab.com and codeberg.org are the stand-ins, with `hosts`
        added to repos.hosts."""
        self.write_list([
            member(name, record("Proxy", "MITM", row("Proxy/MITM", name, url)))
            for name, url in links])
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        all_hosts = {
            "gitlab.com": {"kind": "gitlab", "api": self.gitlab.url},
            "codeberg.org": {"kind": "forgejo", "api": self.forgejo.url},
        }
        all_hosts.update(hosts or {})
        self.write("vet.json", json.dumps(
            {"repos": {"api": self.api.url, "hosts": all_hosts}}, indent=1))
        return {name: 2 + i for i, (name, _) in enumerate(links)}

    def run_repos(self, *args, env=None):
        full = dict(TOKENS)
        full.update(env or {})
        return harness.run(vet_test.VET, ["-repos"] + list(args),
                           cwd=self.dir, env=full)


class VerdictsTest(OtherHostsTestCase):

    def test_each_verdict_on_each_host(self):
        stale_date, stale_day = days_ago(400)
        self.gitlab.table = {
            "g/archived": project("g/archived", archived=True),
            "g/sub/stale": project("g/sub/stale", active=stale_date),
            "g/gone": "gone",
            "g/old": ("moved", "g/sub/new"),
        }
        self.forgejo.table = {
            "o/archived": forgejo_repository("o/archived", archived=True),
            "o/stale": forgejo_repository("o/stale", updated=stale_date),
            "o/gone": "gone",
            "o/old": ("moved", "neu/name"),
        }
        links = [
            ("gl-ok", "https://gitlab.com/g/ok"),
            ("gl-archived", "https://gitlab.com/g/archived"),
            ("gl-stale", "https://gitlab.com/g/sub/stale/-/tree/main"),
            ("gl-gone", "https://gitlab.com/g/gone"),
            ("gl-moved", "https://GitLab.com/g/old.git"),
            ("cb-ok", "https://codeberg.org/o/ok"),
            ("cb-archived", "https://codeberg.org/o/archived/src/branch/x"),
            ("cb-stale", "https://codeberg.org/o/stale"),
            ("cb-gone", "https://codeberg.org/o/gone"),
            ("cb-moved", "https://codeberg.org/o/old"),
            ("gh", "https://github.com/acme/a"),
            # Pages of the hosts that name no repository: not asked.
            ("gl-group", "https://gitlab.com/g"),
            ("cb-explore", "https://codeberg.org/explore/repos"),
        ]
        place = self.write_hosts_list(links)

        def line(name, rule, message):
            return ('data.json:%d:2: "%s": %s: %s'
                    % (place[name], name, rule, message)).encode()

        result = self.run_repos()
        # In the report's order: by entry name.
        self.assertEqual(result.stdout.splitlines(), [
            line("cb-archived", "archived", "the repository is archived"),
            line("cb-gone", "gone",
                 "the repository does not exist, or is private"),
            line("cb-moved", "moved",
                 "moved to https://codeberg.org/neu/name (fix: enlist -edit "
                 "cb-moved -url https://codeberg.org/neu/name)"),
            line("cb-stale", "stale", "no commit for 400 days (last %s)"
                 % stale_day),
            line("gl-archived", "archived", "the repository is archived"),
            line("gl-gone", "gone",
                 "the repository does not exist, or is private"),
            line("gl-moved", "moved",
                 "moved to https://gitlab.com/g/sub/new (fix: enlist -edit "
                 "gl-moved -url https://gitlab.com/g/sub/new)"),
            line("gl-stale", "stale", "no commit for 400 days (last %s)"
                 % stale_day),
            b"13 entries, 4 problems, 4 warnings, 11 repositories checked "
            b"(codeberg.org 5, gitlab.com 5, github.com 1)",
        ], result)
        self.assertEqual(result.returncode, 1, result)

        # GitLab: one GraphQL request for the five, then REST for the two
        # it did not hold, a subgroup and the page's project among them.
        posts = [r for r in self.gitlab.requests if r.body]
        self.assertEqual([r.path for r in posts], ["/api/graphql"])
        self.assertEqual(sorted(posts[0].asked),
                         ["g/archived", "g/gone", "g/ok", "g/old",
                          "g/sub/stale"])
        self.assertEqual(
            sorted(r.path for r in self.gitlab.requests if not r.body),
            ["/api/v4/projects/g%2Fgone", "/api/v4/projects/g%2Fold"])
        # Forgejo: one request a repository; the redirect not followed.
        self.assertEqual(sorted(r.path for r in self.forgejo.requests),
                         ["/api/v1/repos/o/archived", "/api/v1/repos/o/gone",
                          "/api/v1/repos/o/ok", "/api/v1/repos/o/old",
                          "/api/v1/repos/o/stale"])
        self.assertEqual(self.api.asked(), [["acme/a"]])

        # The JSON report: the fix and the new place, and the hosts.
        report = json.loads(self.run_repos("-json").stdout)
        moved = [p for p in report["problems"] if p["entry"] == "gl-moved"]
        self.assertEqual(moved[0]["fix"],
                         "enlist -edit gl-moved -url https://gitlab.com/g/sub/"
                         "new")
        self.assertEqual(moved[0]["moved_to"], "https://gitlab.com/g/sub/new")
        self.assertEqual(report["repos"]["hosts"],
                         {"codeberg.org": 5, "gitlab.com": 5, "github.com": 1})

    def test_fifty_paths_a_graphql_request(self):
        for count, sizes in ((50, [50]), (51, [50, 1])):
            with self.subTest(count=count):
                self.gitlab.requests.clear()
                self.write_hosts_list([
                    ("tool-%03d" % i, "https://gitlab.com/g/s/tool-%03d" % i)
                    for i in range(count)])
                result = self.run_repos()
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(sorted((len(a) for a in self.gitlab.asked()),
                                        reverse=True), sizes)
                self.assertTrue(result.stdout.endswith(
                    b"%d repositories checked (gitlab.com %d)\n"
                    % (count, count)), result)

    def test_the_allow_list_names_repositories_of_other_hosts(self):
        self.forgejo.table = {"o/old": forgejo_repository("o/old", True)}
        self.write_hosts_list([("cb", "https://codeberg.org/o/old")])
        policy = json.loads(self.read("vet.json"))
        policy["repos"]["allow"] = [{"repo": "codeberg.org/O/old"},
                                    {"repo": "gitlab.com/g/unused"}]
        self.write("vet.json", json.dumps(policy, indent=1))
        result = self.run_repos()
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(b'allowed repository "gitlab.com/g/unused" matches no '
                      b'entry', result.stdout)
        self.assertNotIn(b"codeberg.org/O/old", result.stdout)


class TokensTest(OtherHostsTestCase):

    def test_each_token_reaches_its_own_host_only(self):
        example = ForgejoServer()
        self.addCleanup(example.stop)
        # The same path on two hosts, each with its own verdict.
        example.table = {"o/r": forgejo_repository("o/r", archived=True)}
        self.write_hosts_list([
            ("gh", "https://github.com/acme/a"),
            ("gl", "https://gitlab.com/g/p"),
            ("cb", "https://codeberg.org/o/r"),
            ("ex", "https://git.example.org/o/r"),
        ], hosts={"git.example.org": {"kind": "forgejo", "api": example.url,
                                      "token_env": "EXAMPLE_TOKEN"}})
        results = [self.run_repos("-cache", "cache.json"),
                   self.run_repos("-cache", "cache.json", "-json"),
                   self.run_repos("-github", "-summary", "summary.md")]
        for result in results:
            self.assertEqual(result.returncode, 1, result)
            self.assertNoToken(result.stdout, result.stderr)
        self.assertNoToken(self.read("cache.json"), self.read("summary.md"))
        self.assertTrue(results[0].stdout.endswith(
            b'"ex": archived: the repository is archived\n'
            b"4 entries, 1 problem, 0 warnings, 4 repositories checked "
            b"(codeberg.org 1, git.example.org 1, github.com 1, "
            b"gitlab.com 1)\n"), results[0])
        # The second run took every answer from the cache, told apart by
        # host; the third asked again.
        for server, form, variable in (
                (self.api, "bearer", "GITHUB_TOKEN"),
                (self.gitlab, "Bearer", "GITLAB_TOKEN"),
                (self.forgejo, "token", "CODEBERG_TOKEN"),
                (example, "token", "EXAMPLE_TOKEN")):
            with self.subTest(variable=variable):
                self.assertEqual(
                    [r.headers.get("authorization") for r in server.requests],
                    ["%s %s" % (form, TOKENS[variable])] * 2)

    def test_without_a_token_other_hosts_are_asked_plainly(self):
        self.write_hosts_list([("gl", "https://gitlab.com/g/p"),
                               ("cb", "https://codeberg.org/o/r")])
        result = harness.run(vet_test.VET, ["-repos"], cwd=self.dir)
        self.assertEqual(result.returncode, 0, result)
        for server in (self.gitlab, self.forgejo):
            self.assertEqual(
                [r.headers.get("authorization") for r in server.requests],
                [None])
        # A 401 without a token refuses no token: that host's failure.
        self.gitlab.fail_when = lambda request: (401, "{}", [])
        result = harness.run(vet_test.VET, ["-repos"], cwd=self.dir)
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 1 repository on gitlab.com not checked: "
            b"401 Unauthorized",
            b"2 entries, 0 problems, 1 warning, 1 repository checked "
            b"(codeberg.org 1)"], result)
        self.assertEqual(result.returncode, 0, result)
        # GitHub alone needs one.
        self.write_hosts_list([("gh", "https://github.com/acme/a"),
                               ("gl", "https://gitlab.com/g/p")])
        result = harness.run(vet_test.VET, ["-repos"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"vet: -repos needs a token in "
                                  b"GITHUB_TOKEN\n"))

    def test_a_refused_token_ends_the_run_naming_its_variable(self):
        for name, server, variable in (
                ("gitlab", self.gitlab, "GITLAB_TOKEN"),
                ("forgejo", self.forgejo, "CODEBERG_TOKEN")):
            with self.subTest(host=name):
                server.fail_when = lambda request: (
                    401, json.dumps({"message": "401 Unauthorized"}), [])
                self.write_hosts_list([("gl", "https://gitlab.com/g/p"),
                                       ("cb", "https://codeberg.org/o/r")])
                result = self.run_repos()
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (2, b"", b"vet: the API refused the token in %s: "
                             b"401 Unauthorized\n" % variable.encode()))
                server.fail_when = None


class HostDownTest(OtherHostsTestCase):

    def test_one_host_down_while_the_others_are_checked(self):
        self.forgejo.table = {"o/gone": "gone"}
        place = self.write_hosts_list([
            ("gl-a", "https://gitlab.com/g/a"),
            ("gl-b", "https://gitlab.com/g/b"),
            ("cb-gone", "https://codeberg.org/o/gone"),
            ("cb-ok", "https://codeberg.org/o/ok"),
            ("gh", "https://github.com/acme/a"),
        ], hosts={"gitlab.com": {
            "kind": "gitlab",
            "api": "http://127.0.0.1:%d" % harness.closed_port()}})
        result = self.run_repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 2 repositories on gitlab.com not checked: "
            b"connection refused",
            b'data.json:%d:2: "cb-gone": gone: the repository does not '
            b"exist, or is private" % place["cb-gone"],
            b"5 entries, 1 problem, 1 warning, 3 repositories checked "
            b"(codeberg.org 2, github.com 1)",
        ], result)
        self.assertEqual(result.returncode, 1, result)

    def test_a_rate_limit_stops_its_host_alone(self):
        self.forgejo.fail_when = lambda request: (
            429, "{}", [("Retry-After", "3600")])
        self.write_hosts_list(
            [("cb-%d" % i, "https://codeberg.org/o/r%d" % i)
             for i in range(12)] + [("gl", "https://gitlab.com/g/p")])
        result = self.run_repos()
        self.assertEqual(result.stdout.splitlines(), [
            b"data.json: repos: 12 repositories on codeberg.org not checked: "
            b"rate limited: 429 Too Many Requests",
            b"13 entries, 0 problems, 1 warning, 1 repository checked "
            b"(gitlab.com 1)",
        ], result)
        # Four in flight at most: the rest were never sent.
        self.assertLessEqual(len(self.forgejo.requests), 4)


if __name__ == "__main__":
    unittest.main()

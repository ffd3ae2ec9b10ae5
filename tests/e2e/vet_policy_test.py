"""End-to-end tests of vet's policy file and of the verdicts that it shapes:
the built program against scripted servers on loopback addresses
(127.0.0.x), each answer and each policy checked by the lines printed and by
what the servers saw; every fault of a policy file with its place; the link
check within a small open-file limit."""

import json
import os
import shutil
import socket
import struct
import threading
import time
import unittest
from http.server import ThreadingHTTPServer

import harness
import vet_changed_test
import vet_links_test
import vet_test
from vet_test import member, record, row

WAIT = 10  # seconds for any wait of the tests or of the servers
PRLIMIT = shutil.which("prlimit")
SANITIZED = os.environ.get("ENLIST_SANITIZED") == "1"


class Handler(vet_links_test.Handler):

    def do_GET(self):
        server = self.server
        answer = server.begin(self.path, dict(self.headers.items()))
        if server.delay:
            time.sleep(server.delay)
        # The request stops counting before its answer leaves: the checker
        # may send its next one as soon as it has read this one.
        server.end()
        if answer == "reset":
            # A reset, not a close: the peer sees ECONNRESET.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
            return
        self.answer(*answer)


class Site(harness.LocalServer, ThreadingHTTPServer):
    """A server on `address` whose answers to a path follow `script`: the
    n-th request for a path gets the n-th answer of its list (the last one
    again after the end), each (status, [(header, value)...]) or "reset";
    any other path gets 200. It records every request and how many it
    answered at once. It serves from its making."""

    request_queue_size = 128

    def __init__(self, address=harness.LOOPBACK, script=None, delay=0.0):
        super().__init__(Handler, address)
        self.script = script or {}
        self.delay = delay
        self.lock = threading.Lock()
        self.requests = []  # (path, headers)
        self.now = 0
        self.most = 0
        self.start()

    def begin(self, path, headers):
        with self.lock:
            seen = self.count(path)
            self.requests.append((path, headers))
            self.now += 1
            self.most = max(self.most, self.now)
            answers = self.script.get(path, [(200, [])])
            return answers[min(seen, len(answers) - 1)]

    def end(self):
        with self.lock:
            self.now -= 1

    def count(self, path):
        return sum(1 for seen, _ in self.requests if seen == path)

    def url(self, path):
        return self.origin + path


class PolicyTestCase(vet_test.VetTestCase):

    def site(self, address="127.0.0.1", script=None, delay=0.0):
        server = Site(address, script, delay)
        self.addCleanup(server.stop)
        return server

    def write_linked_list(self, links, readme=True):
        """A list whose entries (name, URL) link `links`, in that order from
        line 2 of data.json, its README current when `readme`."""
        self.write_list([
            member(name, record("Proxy", "MITM", row("Proxy/MITM", name, url)))
            for name, url in links])
        if readme:
            done = harness.run(harness.TABULATE, cwd=self.dir)
            self.assertEqual(done.returncode, 0, done)

    def write_policy(self, policy, name="vet.json"):
        self.write(name, json.dumps(policy, indent=2) + "\n")


CHALLENGE = [(403, [("cf-mitigated", "challenge")])]


class AnswerTableTest(PolicyTestCase):
    """One run over a list with every kind of answer, under a policy that
    uses every member; each entry's line, or none for a live link."""

    def test_each_answer_under_the_policy(self):
        main = self.site("127.0.0.2", {
            "/forbidden": [(403, [])],
            "/challenge": CHALLENGE,
            "/challenge-ok": [(200, [("CF-Mitigated", "Challenge")])],
            "/busy-short": [(429, [("Retry-After", "1")])],
            "/busy-long": [(429, [("Retry-After", "3600")])],
            "/busy-no-delay": [(429, [])],
            "/unavailable-long": [(503, [("Retry-After", "3600")])],
            "/flaky": [(502, []), (200, [])],
            "/reset": ["reset", (200, [])],
            "/down": [(504, [])],
            "/gone": [(410, [])],
            "/broken": [(500, [])],
            "/missing": [(404, [])],
            "/linkedin": [(999, [])],
            "/moved": [(301, [("Location", "/ok")])],
        })
        other = self.site("127.0.0.3", {
            "/missing": [(404, [])],
            "/forbidden": [(403, [])],
            "/broken": [(500, [])],
        })
        links = [
            ("broken", main.url("/broken")),
            ("busy-long", main.url("/busy-long")),
            ("busy-no-delay", main.url("/busy-no-delay")),
            ("busy-short", main.url("/busy-short")),
            ("challenge", main.url("/challenge")),
            ("challenge-ok", main.url("/challenge-ok")),
            ("down", main.url("/down")),
            ("excluded", main.url("/excluded/page")),
            ("excluded-user", "http://u:pw@127.0.0.2:%d/private"
             % main.port),
            ("flaky", main.url("/flaky")),
            ("forbidden", main.url("/forbidden")),
            ("gone", main.url("/gone")),
            ("host-broken", other.url("/broken")),
            ("host-forbidden", other.url("/forbidden")),
            ("host-missing", other.url("/missing")),
            ("linkedin", main.url("/linkedin")),
            ("missing", main.url("/missing")),
            ("moved", main.url("/moved")),
            ("ok", main.url("/ok")),
            ("reset", main.url("/reset")),
            ("unavailable-long", main.url("/unavailable-long")),
        ]
        self.write_linked_list(links)
        self.write_policy({"links": {
            "exclude": [
                {"pattern": "/excluded/", "reason": "a test"},
                # Matched against the link without its user info.
                {"pattern": "^http://127\\.0\\.0\\.2:\\d+/private$"},
                {"pattern": "^https://nowhere\\.example/"},
            ],
            "status": {"410": "ok", "999": "ok", "5xx": "warn"},
            "hosts": {"127.0.0.3": {
                "status": {"404": "ok", "4xx": "warn", "500": "error"},
                "headers": {"X-Token": "s3cret-token"},
            }},
            "retries": 1,
            "user_agent": "list-check/1",
        }})
        started = time.monotonic()
        result = self.vet("-links", "-timeout", "5")
        took = time.monotonic() - started

        place = {name: 2 + i for i, (name, _) in enumerate(links)}
        url = dict(links)

        def line(name, message):
            return b'data.json:%d:2: "%s": link: %s: %s' % (
                place[name], name.encode(), message.encode(),
                url[name].encode())

        self.assertEqual(result.stdout.splitlines(), [
            b'vet.json:12:9: policy: exclude pattern '
            b'"^https://nowhere\\\\.example/" matches no link',
            line("broken", "500 Internal Server Error, not verified"),
            line("busy-long", "rate limited, not verified"),
            line("busy-no-delay", "rate limited, not verified"),
            line("busy-short", "rate limited, not verified"),
            line("challenge", "blocked by a bot challenge, not verified"),
            line("challenge-ok", "blocked by a bot challenge, not verified"),
            line("down", "504 Gateway Timeout, not verified"),
            line("forbidden", "dead: 403 Forbidden"),
            line("host-broken", "dead: 500 Internal Server Error"),
            line("host-forbidden", "403 Forbidden, not verified"),
            line("missing", "dead: 404 Not Found"),
            b'data.json:%d:2: "moved": redirect: redirected to %s: %s'
            % (place["moved"], main.url("/ok").encode(),
               url["moved"].encode()),
            line("unavailable-long", "rate limited, not verified"),
            b"21 entries, 3 problems, 11 warnings, 19 links checked, "
            b"2 excluded, 9 not verified",
        ], result)
        self.assertEqual((result.returncode, result.stderr), (1, b""))

        # What the servers saw: excluded links never, the retries once more
        # each, the rest once.
        for path in ("/excluded/page", "/private"):
            self.assertEqual(main.count(path), 0, path)
        for path in ("/busy-short", "/flaky", "/reset", "/down"):
            self.assertEqual(main.count(path), 2, path)
        for path in ("/busy-long", "/busy-no-delay", "/unavailable-long",
                     "/challenge", "/forbidden", "/gone", "/broken"):
            self.assertEqual(main.count(path), 1, path)
        # The retries waited: Retry-After 1 s, then the backoff of 1 s.
        self.assertGreaterEqual(took, 1)
        self.assertLess(took, WAIT)
        # The host's headers go to that host only, and are never shown.
        for path, headers in other.requests:
            self.assertEqual(headers.get("X-Token"), "s3cret-token", path)
        for path, headers in main.requests:
            self.assertNotIn("X-Token", headers, path)
            self.assertEqual(headers.get("User-Agent"), "list-check/1")
        self.assertNotIn(b"s3cret", result.stdout + result.stderr)

        report = json.loads(self.vet("-links", "-timeout", "5", "-json")
                            .stdout)
        self.assertEqual(report["links"], {
            "checked": 19, "dead": 3, "redirected": 1, "excluded": 2,
            "unverified": 9})
        self.assertNotIn("s3cret", json.dumps(report))


class DefaultsTest(PolicyTestCase):

    def test_without_a_policy(self):
        """The answers that the policy above changes, as they are without
        one: the User-Agent is vet's own, a challenge and a rate limit are
        still warnings, a 5xx is dead after one retry."""
        server = self.site(script={
            "/challenge": CHALLENGE,
            "/busy": [(429, [("Retry-After", "3600")])],
            "/gone": [(410, [])],
            "/down": [(502, [])],
        })
        links = [("busy", server.url("/busy")),
                 ("challenge", server.url("/challenge")),
                 ("down", server.url("/down")),
                 ("gone", server.url("/gone")),
                 ("ok", server.url("/ok"))]
        self.write_linked_list(links)
        result = self.vet("-links")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout.splitlines()[-1],
                         b"5 entries, 2 problems, 2 warnings, "
                         b"5 links checked, 2 not verified")
        version = harness.run(vet_test.VET, ["-version"]).stdout.split()[1]
        self.assertEqual({headers["User-Agent"]
                          for _, headers in server.requests},
                         {"vet/" + version.decode()})
        self.assertEqual(server.count("/down"), 2)

    def test_singular_forms(self):
        server = self.site(script={"/challenge": CHALLENGE})
        self.write_linked_list([("one", server.url("/challenge"))],
                               readme=False)
        result = self.vet("-links")
        self.assertEqual(result.stdout.splitlines(), [
            b"README.md: readme: missing: run tabulate",
            b'data.json:2:2: "one": link: blocked by a bot challenge, not '
            b"verified: " + server.url("/challenge").encode(),
            b"1 entry, 1 problem, 1 warning, 1 link checked, 1 not verified",
        ])
        self.write_policy({"links": {"exclude": [{"pattern": "challenge"}]}})
        result = self.vet("-links")
        self.assertEqual(result.stdout.splitlines()[-1],
                         b"1 entry, 1 problem, 0 warnings, 0 links checked, "
                         b"1 excluded")
        self.assertEqual(server.count("/challenge"), 1)


class OptionsTest(PolicyTestCase):

    def test_command_line_wins_and_policy_named_as_given(self):
        server = self.site(script={"/slow": [(200, [])]}, delay=3)
        self.write_linked_list([("slow", server.url("/slow"))])
        self.write_policy({"links": {"timeout": 0.5, "retries": 0}})
        self.assertIn(b"dead: timed out after 0.5 s", self.vet("-links").stdout)
        self.assertIn(b"dead: timed out after 1 s",
                      self.vet("-links", "-timeout", "1").stdout)
        # -policy names another file, relative to the current directory; the
        # list's own is then not read.
        self.write("vet.json", "not json")
        self.write_policy({"links": {"timeout": 1.5, "retries": 0}},
                          "conf/p.json")
        self.assertIn(b"dead: timed out after 1.5 s",
                      self.vet("-links", "-policy", "conf/p.json").stdout)
        result = self.vet("-policy=missing.json")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            2, b"", b"vet: open missing.json: no such file or directory\n"))

    def test_per_host_jobs_never_exceeded(self):
        limited = self.site("127.0.0.4", delay=0.2)
        free = self.site("127.0.0.5", delay=0.2)
        links = [("a%02d" % i, limited.url("/%d" % i)) for i in range(10)]
        links += [("b%02d" % i, free.url("/%d" % i)) for i in range(10)]
        self.write_linked_list(links)
        self.write_policy({"links": {"hosts": {"127.0.0.4": {"jobs": 2}}}})
        result = self.vet("-links")
        self.assertEqual(result.stdout.splitlines()[-1],
                         b"20 entries, 0 problems, 0 warnings, "
                         b"20 links checked", result)
        self.assertEqual(limited.most, 2)
        self.assertGreater(free.most, 2)
        self.assertLessEqual(free.most, 8)


class UnusedPatternTest(PolicyTestCase):
    """An exclude pattern is unused only when no link of the list matches
    it, a row's or a template's, whatever the run checks. Every link here is
    excluded, so that nothing is requested."""

    PATTERNS = ["^https://www\\.reddit\\.com/", "^https://tool\\.invalid/",
                "^https://nowhere\\.example/"]

    def write_patterned_list(self, links):
        self.write_linked_list(links, readme=False)
        self.write("template/foot.md",
                   "\nJoin [us](https://www.reddit.com/r/tools).\n")
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        self.write_policy({"links": {"exclude": [
            {"pattern": pattern} for pattern in self.PATTERNS]}})

    def unused(self):
        """The line of the one pattern that matches nothing, placed at its
        member."""
        text = self.read("vet.json").decode()
        at = text.rfind('"pattern"', 0, text.index("nowhere"))
        return (b'vet.json:%d:%d: policy: exclude pattern '
                b'"^https://nowhere\\\\.example/" matches no link'
                % (text.count("\n", 0, at) + 1,
                   at - text.rfind("\n", 0, at)))

    def test_a_pattern_that_only_a_template_link_matches_is_used(self):
        self.write_patterned_list([("tool", "https://tool.invalid/tool")])
        for args, summary in (
                ([], b"1 entry, 0 problems, 1 warning"),
                (["-links"], b"1 entry, 0 problems, 1 warning, "
                             b"0 links checked, 2 excluded")):
            with self.subTest(args=args):
                result = self.vet(*args)
                self.assertEqual(result.stdout.splitlines(),
                                 [self.unused(), summary], result)
                self.assertEqual(result.returncode, 0, result)

    def test_under_changed_the_whole_list_is_held_against(self):
        env = {"GIT_CEILING_DIRECTORIES": os.path.dirname(self.dir)}
        vet_changed_test.git(self.dir, "init", "-q")
        self.write_patterned_list([("tool", "https://tool.invalid/tool")])
        vet_changed_test.git(self.dir, "add", "-A")
        vet_changed_test.git(self.dir, "commit", "-q", "-m", "list")
        # A new entry on another host: neither the template's link nor the
        # old entry's is in the changes.
        self.write_patterned_list([("new", "https://new.invalid/new"),
                                   ("tool", "https://tool.invalid/tool")])
        self.write_policy({"links": {"exclude": [
            {"pattern": pattern}
            for pattern in self.PATTERNS + ["^https://new\\.invalid/"]]}})
        for args, summary in (
                ([], b"2 entries, 0 problems, 1 warning"),
                (["-links"], b"2 entries, 0 problems, 1 warning, "
                             b"0 links checked, 1 excluded")):
            with self.subTest(args=args):
                result = harness.run(vet_test.VET,
                                     args + ["-changed", "HEAD"],
                                     cwd=self.dir, env=env)
                self.assertEqual(result.stdout.splitlines(),
                                 [self.unused(), summary], result)
                self.assertEqual(result.returncode, 0, result)


CONFLICT = b": policy: a merge conflict marker: resolve the conflict first"


class PolicyFaultTest(PolicyTestCase):
    """A policy that is not valid stops vet before any check, with its line
    and column; a typo never switches a check off silently."""

    def test_each_fault_with_its_place(self):
        self.write_linked_list([("a", "https://a.example/")])
        cases = [
            ('{"links": {"exclude": [}}\n',
             b"1:24: policy: expected a value"),
            ('{\n  "link": {}\n}\n', b'2:3: policy: unknown member "link"'),
            ('{"links": {\n  "status": {"403": "warning"}}}',
             b'2:14: policy: links.status."403": expected "ok", "warn" or '
             b'"error"'),
            ('{"links": {\n  "retries": "1"}}',
             b"2:3: policy: links.retries: expected a whole number from 0 "
             b"to 5"),
            ('{"links": {"exclude": [\n  {"pattern": "[a-"}]}}',
             b'2:4: policy: links.exclude[0].pattern: invalid pattern '
             b'"[a-": missing ]: [a-'),
            ('{"links": {"hosts": {"x.org": {"jobs": 0}}}}',
             b"1:32: policy: links.hosts.\"x.org\".jobs: expected a whole "
             b"number from 1 to 100000"),
            # Each conflict marker, whichever is left first.
            ('{"links": {\n<<<<<<< HEAD\n  "retries": 1\n=======\n'
             '  "retries": 2\n>>>>>>> topic\n}}\n', b"2:1" + CONFLICT),
            ('{"links": {\n  "retries": 1\n=======\n}}\n', b"3:1" + CONFLICT),
            ('{"links": {}}\n>>>>>>> topic\n', b"2:1" + CONFLICT),
        ]
        os.mkdir(self.path("sub"))
        for text, message in cases:
            with self.subTest(text=text):
                self.write("vet.json", text)
                result = self.vet()
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (2, b"", b"vet.json:" + message + b"\n"))
                # The file named as the user would open it.
                result = harness.run(vet_test.VET, [".."],
                                     cwd=self.path("sub"))
                self.assertEqual(result.stderr, b"../vet.json:" + message +
                                 b"\n")
                self.write("p.json", text)
                result = self.vet("-links", "-policy", "p.json")
                self.assertEqual((result.returncode, result.stderr),
                                 (2, b"p.json:" + message + b"\n"))


@unittest.skipUnless(PRLIMIT, "prlimit is not installed")
class DescriptorLimitTest(PolicyTestCase):

    def test_many_hosts_within_a_small_limit(self):
        """300 live links on 40 hosts with room for 1000 requests in flight,
        but 64 descriptors: every link alive."""
        sites = [self.site("127.0.0.%d" % (10 + i)) for i in range(40)]
        links = [("tool-%03d" % i, sites[i % 40].url("/page/%d" % i))
                 for i in range(300)]
        self.write_linked_list(links)
        result = harness.run(PRLIMIT, ["--nofile=64:64", vet_test.VET,
                                       "-links", "-jobs", "1000"],
                             cwd=self.dir)
        self.assertEqual(
            (result.returncode, result.stdout, result.stderr),
            (0, b"300 entries, 0 problems, 0 warnings, 300 links checked\n",
             b""))
        self.assertEqual(sum(len(site.requests) for site in sites), 300)

    def test_no_descriptor_left_is_vets_failure(self):
        """Under limits too small for the check, vet either checks every
        link (one request at a time) or fails as itself: never a link
        reported dead for want of a descriptor."""
        server = self.site()
        self.write_linked_list([("a", server.url("/a")),
                                ("b", server.url("/b"))])
        alive = (0, b"2 entries, 0 problems, 0 warnings, 2 links checked\n",
                 b"")
        failed = (2, b"", b"vet: out of file descriptors\n")
        outcomes = set()
        # Below 5 descriptors the sanitizers' own checks fail.
        for limit in range(5 if SANITIZED else 4, 10):
            result = harness.run(PRLIMIT, ["--nofile=%d:%d" % (limit, limit),
                                           vet_test.VET, "-links"],
                                 cwd=self.dir)
            outcome = (result.returncode, result.stdout, result.stderr)
            self.assertIn(outcome, (alive, failed), "limit %d" % limit)
            outcomes.add(outcome)
        self.assertEqual(outcomes, {alive, failed})


if __name__ == "__main__":
    unittest.main()

"""End-to-end tests of vet -links: the built program against a local server
on 127.0.0.1 that gives every kind of answer, each verdict checked line by
line, credentials never shown, and the progress bar at a terminal only."""

import json
import shlex
import shutil
import socket
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness
import vet_test
from vet_test import member, record, row

WAIT = 10  # seconds for any wait of the tests or of the server


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, headers=()):
        body = b"<html>page</html>\n"
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.server.record(self.path, self.headers.get("Authorization"))
        path = self.path
        if path == "/ok":
            self.answer(200)
        elif path == "/moved":
            self.answer(301, [("Location", "/ok")])
        elif path == "/error":
            self.answer(500)
        elif path == "/busy":
            # Busy the first time only.
            if self.server.count("/busy") == 1:
                self.answer(429, [("Retry-After", "1")])
            else:
                self.answer(200)
        elif path == "/closed":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif path == "/slow":
            self.server.release.wait(WAIT)
            self.answer(200)
        else:
            self.answer(404)


class Server(harness.LocalServer, ThreadingHTTPServer):
    """Answers as `handler` says, and records every request; it serves from
    its making."""

    # Room for every link's connection at once: with the default backlog of
    # 5 a connection may wait for a SYN retransmission, past -timeout 1.
    request_queue_size = 64

    def __init__(self, handler=Handler):
        super().__init__(handler)
        self.lock = threading.Lock()
        self.requests = []
        self.release = threading.Event()  # lets /slow answer
        self.start()

    def record(self, path, authorization):
        with self.lock:
            self.requests.append((path, authorization))

    def count(self, path):
        with self.lock:
            return sum(1 for seen, _ in self.requests if seen == path)

    def stop(self):
        self.release.set()
        super().stop()

    @property
    def base(self):
        return self.origin


class LinksTestCase(vet_test.VetTestCase):

    def setUp(self):
        super().setUp()
        self.server = Server()
        self.addCleanup(self.server.stop)

    def write_linked_list(self, links):
        """A list whose entries (name, URL) link `links`, README current."""
        self.write_list([
            member(name, record("Proxy", "MITM", row("Proxy/MITM", name, url)))
            for name, url in links])
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)


class VerdictTest(LinksTestCase):

    def test_each_answer_gives_its_verdict(self):
        base = self.server.base
        refused_url = "http://127.0.0.1:%d/" % harness.closed_port()
        secret = "http://user:s3cret@127.0.0.1:%d/private" % self.server.port
        links = [
            ("alive", base + "/ok"),
            ("busy", base + "/busy"),
            ("closed", base + "/closed"),
            ("error", base + "/error"),
            ("missing", base + "/missing"),
            ("moved", base + "/moved"),
            ("refused", refused_url),
            ("secret", secret),
            ("slow", base + "/slow"),
        ]
        self.write_linked_list(links)
        place = {name: 2 + i for i, (name, _) in enumerate(links)}
        started = time.monotonic()
        result = self.vet("-links", "-timeout", "1")
        took = time.monotonic() - started

        hidden = "http://user:***@127.0.0.1:%d/private" % self.server.port
        shown = dict(links, secret=hidden)

        def line(name, rule, message):
            # Every link problem ends with the link, credentials hidden.
            return b'data.json:%d:2: "%s": %s: %s: %s' % (
                place[name], name.encode(), rule.encode(), message.encode(),
                shown[name].encode())

        expected = [
            line("closed", "link", "dead: connection closed without a response"),
            line("error", "link", "dead: 500 Internal Server Error"),
            line("missing", "link", "dead: 404 Not Found"),
            line("moved", "redirect", "redirected to %s/ok" % base),
            line("refused", "link", "dead: connection refused"),
            line("secret", "link", "dead: 404 Not Found"),
            line("slow", "link", "dead: timed out after 1 s"),
            b"9 entries, 6 problems, 1 warning, 9 links checked",
        ]
        self.assertEqual(result.stdout.splitlines(), expected, result)
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        self.assertNotIn(b"s3cret", result.stdout)
        # The busy link waited its second and was asked again, once.
        self.assertEqual(self.server.count("/busy"), 2)
        self.assertGreaterEqual(took, 1)
        self.assertLess(took, WAIT)
        # The credentials went with the link's own requests.
        self.assertIn(("/private", "Basic dXNlcjpzM2NyZXQ="),
                      self.server.requests)

        report = json.loads(self.vet("-links", "-timeout", "1", "-json")
                            .stdout)
        self.assertEqual(report["links"],
                         {"checked": 9, "dead": 6, "redirected": 1,
                          "excluded": 0, "unverified": 0})
        urls = {problem["entry"]: problem["url"]
                for problem in report["problems"]}
        self.assertEqual(urls["secret"], hidden)
        self.assertNotIn("s3cret", json.dumps(report))


class JsonMembersTest(LinksTestCase):

    def test_a_redirect_carries_its_final_url(self):
        base = self.server.base
        self.write_linked_list([("alive", base + "/ok"),
                                ("moved", base + "/moved")])
        result = self.vet("-links", "-timeout", "5", "-json")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(json.loads(result.stdout)["problems"], [{
            "file": "data.json", "line": 3, "column": 2, "entry": "moved",
            "rule": "redirect", "severity": "warning",
            "message": "redirected to %s/ok: %s/moved" % (base, base),
            "url": base + "/moved", "redirect": base + "/ok"}])


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class ProgressBarTest(LinksTestCase):

    def setUp(self):
        super().setUp()
        self.terminal = harness.TmuxTerminal(self, "vet-links-e2e", WAIT)

    def test_bar_at_a_terminal_is_cleared_at_the_end(self):
        base = self.server.base
        self.write_linked_list([("alive", base + "/ok"),
                                ("slow", base + "/slow")])
        command = "cd %s && %s -links -timeout %d >out.txt; echo EXIT=$?; " \
                  "sleep %d" % (shlex.quote(self.dir),
                                shlex.quote(vet_test.VET), WAIT, WAIT * 4)
        self.terminal.start(command, 100, 10)
        # /slow holds the check until it is released.
        shown = self.terminal.wait_for("links: 1/2, 0 dead")
        self.assertRegex(shown, r"links: 1/2, 0 dead, \d+\.\d s")
        self.server.release.set()
        shown = self.terminal.wait_for("EXIT=")
        self.assertIn("EXIT=0", shown)
        self.assertNotIn("links:", shown)
        self.assertEqual(self.read("out.txt"),
                         b"2 entries, 0 problems, 0 warnings, "
                         b"2 links checked\n")

    def test_no_bar_elsewhere(self):
        self.write_linked_list([("alive", self.server.base + "/ok")])
        result = self.vet("-links")
        self.assertEqual((result.returncode, result.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()

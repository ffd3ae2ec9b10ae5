"""End-to-end tests of enlist against hostile repository pages: bodies that
decode to far more than they weigh or never end, pages of NUL bytes and
nesting far past any real page. The built program fetches
http://github.com/owner/<route> through a proxy on 127.0.0.1 that the test
runs, and every run must end within bounded time and memory with the answer
the lookup gives for such a page."""

import json
import os
import queue
import resource
import subprocess
import sys
import threading
import time
import unittest
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TYPES = b"Scanner\nFuzzer\nRecon\n"
ANSWERS = b"2\nXSS\n"  # type number 2 (Recon), method XSS
WAIT = 10  # seconds for any socket wait inside the server

# AddressSanitizer reserves terabytes of address space and slows the
# program down several times: a sanitized build (tests/CMakeLists.txt says
# which) runs without the address-space limit, its peak resident size and
# time bounded more loosely.
SANITIZED = os.environ.get("ENLIST_SANITIZED") == "1"
SECONDS = 2.0 * (5 if SANITIZED else 1)
MEMORY = 256 << 20  # bytes of address space, and of peak resident size
SANITIZED_MEMORY = 1 << 30

CAP = 16 << 20  # the most of a body that the program reads
ENDLESS_MOST = 1 << 30  # the endless body stops here if nobody closes it


def gzip_bomb():
    """256 MiB of zeros, gzip-compressed to about 256 KB."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    block = bytes(1 << 20)
    parts = [packer.compress(block) for _ in range(256)]
    parts.append(packer.flush())
    return b"".join(parts)


def fine_page():
    """A long page of the shapes real pages have: unclosed p, li and td by
    the thousand, scripts full of markup in strings, svg icons with
    self-closing paths, comments and attributes holding ">". Its title
    comes last, so that the whole page is read."""
    rows = []
    for i in range(5000):
        rows.append(
            '<li class="item"><p>Entry %d <a href="/x?a=1&b=2" '
            'title="a > b">link</a>'
            '<svg viewBox="0 0 16 16"><path d="M0 0h16"/><path d="M8 8"/>'
            '</svg><table><tr><td>%d<td>cell<tr><td>next</table>'
            '<!-- <div> not markup -->'
            '<script>var s = "<div><div><span>" + i;</script>\n' % (i, i))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
            "<body><ul>%s</ul>"
            "<title>GitHub - owner/fine: A page that is fine</title>"
            "</body></html>" % "".join(rows)).encode()


PAGES = {
    "nul": b"\0" * 10_000_000,
    "deep-svg": (b"<!DOCTYPE html><html><head></head><body><svg>" +
                 b"<g>" * 200_000 +
                 b"</svg><title>Deep: svg</title></body></html>"),
    "deep-div": (b"<!DOCTYPE html><html><head></head><body>" +
                 b"<div>" * 50_000 +
                 b"<title>Deep: div</title></body></html>"),
    "fine": fine_page(),
}
BOMB = gzip_bomb()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = WAIT

    def log_message(self, *args):
        pass

    def do_GET(self):
        route = self.path.rsplit("/", 1)[-1]
        if route in PAGES:
            self.respond(PAGES[route])
        elif route == "gzip-bomb":
            self.respond(BOMB, [("Content-Encoding", "gzip")])
        elif route in ("endless", "endless-chunked"):
            self.endless(chunked=route == "endless-chunked")
        else:
            self.respond(b"", status=404)

    def respond(self, body, headers=(), status=200):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # the program stopped reading

    def endless(self, chunked):
        """Writes until the program closes the connection (or, should it
        never, up to ENDLESS_MOST or WAIT seconds) and reports how much."""
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        piece = b"<p>more and more text " * 3000
        if chunked:
            piece = b"%x\r\n%s\r\n" % (len(piece), piece)
        sent = 0
        deadline = time.monotonic() + WAIT
        try:
            while sent < ENDLESS_MOST and time.monotonic() < deadline:
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass
        self.close_connection = True
        self.server.endless_sent.put(sent)


class Proxy(harness.LocalServer, ThreadingHTTPServer):

    def __init__(self):
        super().__init__(Handler)
        self.endless_sent = queue.Queue()

    @property
    def url(self):
        return self.origin


class Run:
    def __init__(self, returncode, stdout, stderr, seconds, peak_bytes):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.peak_bytes = peak_bytes

    def __repr__(self):
        return "Run(rc=%r, %.2f s, peak %.1f MiB, stderr=%r)" % (
            self.returncode, self.seconds, self.peak_bytes / (1 << 20),
            self.stderr[-300:])


def run_measured(args, cwd, stdin, env):
    """Runs enlist with `args` in `cwd` (the environment cleaned as
    harness.run does, `env` added) under an address-space limit of MEMORY
    unless sanitized. Returns a Run with its wall time and peak resident
    size, taken from this one child's resource usage. Linux counts the
    size of this process at the fork in that peak too, so it is an upper
    bound."""
    full_env = {k: v for k, v in os.environ.items()
                if k.lower() not in ("http_proxy", "https_proxy", "no_proxy",
                                     "all_proxy", "request_method")}
    full_env.update(env)

    def limit():
        if not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (MEMORY, MEMORY))

    started = time.monotonic()
    proc = subprocess.Popen([harness.ENLIST] + list(args), cwd=cwd,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=full_env,
                            preexec_fn=limit)
    out, err = [], []
    readers = [threading.Thread(target=lambda f=f, into=into:
                                into.append(f.read()), daemon=True)
               for f, into in ((proc.stdout, out), (proc.stderr, err))]
    for reader in readers:
        reader.start()
    try:
        proc.stdin.write(stdin)
        proc.stdin.close()
    except OSError:
        pass  # it stopped before reading its input
    # Reaped here, not by Popen, to read this child's own resource usage.
    deadline = started + harness.TIMEOUT
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() > deadline:
            proc.kill()
            pid, status, usage = os.wait4(proc.pid, 0)
            break
        time.sleep(0.005)
    seconds = time.monotonic() - started
    proc.returncode = os.waitstatus_to_exitcode(status)
    for reader in readers:
        reader.join(WAIT)
    proc.stdout.close()
    proc.stderr.close()
    return Run(proc.returncode, b"".join(out), b"".join(err), seconds,
               usage.ru_maxrss * 1024)


class HostilePageTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.proxy = harness.serve(self, Proxy())
        self.write("type.lst", TYPES)

    def enlist(self, route):
        if self.exists("data.json"):
            os.remove(self.path("data.json"))
        return run_measured(["-url", "http://github.com/owner/" + route],
                            cwd=self.dir, stdin=ANSWERS,
                            env={"HTTP_PROXY": self.proxy.url})

    def assert_bounded(self, run):
        self.assertLess(run.seconds, SECONDS, run)
        self.assertLess(run.peak_bytes,
                        SANITIZED_MEMORY if SANITIZED else MEMORY, run)

    def assert_description(self, route, text):
        data = json.loads(self.read("data.json"))
        self.assertIn(") | %s | ![]" % text, data[route]["Data"])

    def assert_unreadable(self, run):
        self.assertEqual(run.returncode, 2, run)
        self.assertEqual(run.stderr, b"Fail to parse html\n", run)
        self.assertNotIn(b"What is type", run.stdout)
        self.assertFalse(self.exists("data.json"))

    def test_page_of_nul_bytes_has_no_title(self):
        run = self.enlist("nul")
        self.assert_bounded(run)
        self.assertEqual(run.returncode, 0, run)
        self.assertEqual(run.stderr, b"Fail to get HTML title\n")
        self.assert_description("nul", "asdf")

    def test_bodies_past_the_cap_cannot_be_read(self):
        self.assertLess(len(BOMB), 300_000)
        for route in ("gzip-bomb", "endless", "endless-chunked"):
            with self.subTest(route):
                run = self.enlist(route)
                self.assert_bounded(run)
                self.assert_unreadable(run)
                if route.startswith("endless"):
                    # The program closed the connection soon after the cap;
                    # what it never read sat in the socket buffers.
                    sent = self.proxy.endless_sent.get(timeout=WAIT)
                    self.assertGreaterEqual(sent, CAP)
                    self.assertLess(sent, 4 * CAP)

    def test_nesting_past_any_real_page_ends_in_bounds(self):
        for route, title in (("deep-svg", "svg"), ("deep-div", "div")):
            with self.subTest(route):
                run = self.enlist(route)
                self.assert_bounded(run)
                if run.returncode == 0:
                    self.assertEqual(run.stderr, b"", run)
                    self.assert_description(route, title)
                else:
                    self.assert_unreadable(run)

    def test_page_that_is_fine_keeps_its_title(self):
        self.assertGreater(len(PAGES["fine"]), 1 << 20)
        run = self.enlist("fine")
        self.assert_bounded(run)
        self.assertEqual(run.returncode, 0, run)
        self.assertEqual(run.stderr, b"", run)
        self.assert_description("fine", "A page that is fine")


if __name__ == "__main__":
    unittest.main()

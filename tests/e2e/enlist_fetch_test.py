"""End-to-end tests of the repository page lookup of enlist: the built program
fetches http://github.com/... through a proxy on 127.0.0.1 that the test
runs, so that nothing leaves the machine. The proxy answers plain requests
itself, like the code-hosting service would, and tunnels CONNECT requests to
local TLS endpoints."""

import base64
import gzip
import json
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TYPES = b"Scanner\nFuzzer\nRecon\n"
ANSWERS = b"2\nXSS\n"  # type number 2 (Recon), method XSS
WAIT = 10  # seconds for any socket wait inside the servers
TUNNEL_IDLE = 30  # longer than the program's TLS handshake limit


def page(title_html):
    return ("<!DOCTYPE html><html><head>%s</head><body><p>repository</p>"
            "<noscript><title>not this: one</title></noscript></body></html>"
            % title_html).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = WAIT

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.record(self.command, self.path, self.headers.items())
        target = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(target.query)
        route = ROUTES.get(target.path)
        if route is None:
            self.respond(404, page("<title>Page not found: no such repository"
                                   "</title>"))
            return
        route(self, query)

    def do_CONNECT(self):
        self.server.record(self.command, self.path, self.headers.items())
        endpoint = self.server.tunnel_endpoint
        if endpoint is None:
            self.send_response(403)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        upstream = socket.create_connection(endpoint, timeout=WAIT)
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(sockets, [], [], TUNNEL_IDLE)
                if not ready:
                    break
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else
                     self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
            self.close_connection = True

    def respond(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name.lower() == "content-length" for name, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def titled(handler, query):
    handler.respond(200, page("<title>GitHub - owner/repo: A tool for x &amp; y"
                              ": more</title>"))


def untitled(handler, query):
    handler.respond(200, b"<html><body><p>no title here</p></body></html>")


def plain(handler, query):
    handler.respond(200, page("<title>Just a name</title>"))


def hops(handler, query):
    left = int(query.get("hops", ["0"])[0])
    if left == 0:
        handler.respond(200, page("<title>owner/repo: Moved here</title>"))
        return
    # Alternate absolute and relative Location values.
    location = ("http://github.com/owner/hops?hops=%d" % (left - 1)
                if left % 2 else "hops?hops=%d" % (left - 1))
    handler.respond(302, b"moved", [("Location", location),
                                    ("Set-Cookie", "session=1")])


def to_https(handler, query):
    handler.respond(301, b"", [("Location", "https://github.com/owner/repo")])


def no_location(handler, query):
    status = int(query["status"][0])
    handler.respond(status, page("<title>r: Kept as the page</title>"))


def bad_location(handler, query):
    handler.respond(302, b"", [("Location", "/owner/%zz")])


def secret_location(handler, query):
    handler.respond(302, b"", [("Location",
                                "http://luser:LOC%zzPASS@github.com/x")])


def to_no_host(handler, query):
    handler.respond(302, b"", [("Location", "http:///owner/repo")])


def odd_location(handler, query):
    # "Location : ..." names another field, and a line that begins with a
    # blank continues the one before it.
    field = (("Location ", "/owner/titled") if query["kind"][0] == "spaced"
             else ("X-Note", "one\r\n Location: /owner/titled"))
    handler.respond(301, b"", [field])


def token_hops(handler, query):
    left = int(query["hops"][0])
    handler.respond(302, b"", [(
        "Location",
        "http://ghp_TOKEN@github.com/owner/token-hops?hops=%d" % (left - 1))])


def zipped(handler, query):
    body = gzip.compress(page("<title>z: Compressed page</title>"))
    handler.respond(200, body, [("Content-Encoding", "gzip")])


def truncated(handler, query):
    handler.send_response(200)
    handler.send_header("Content-Length", "100000")
    handler.end_headers()
    handler.wfile.write(b"<html><head><title>t: cut</title></head><body>")
    handler.wfile.flush()
    handler.close_connection = True


def gzip_variants(handler, query):
    """The body of a gzip stream in the form `query` names; each is sent
    whole with its own Content-Length, so only the gzip data tells."""
    whole = gzip.compress(page("<title>z: Whole stream</title>"))
    kind = query["kind"][0]
    if kind == "truncated":
        body = whole[:len(whole) // 2]
    elif kind == "header-only":
        body = whole[:10]
    elif kind == "no-trailer":
        body = whole[:-8]
    elif kind == "bad-checksum":
        body = whole[:-8] + bytes([whole[-8] ^ 1]) + whole[-7:]
    elif kind == "bad-length":
        body = whole[:-1] + bytes([whole[-1] ^ 1])
    elif kind == "members":
        # The title is in the second member.
        body = (gzip.compress(b"<!DOCTYPE html><html><head>") +
                gzip.compress(b"<title>m: Second member</title></head>"))
    else:
        body = whole
    handler.respond(200, body, [("Content-Encoding", "gzip")])


def bad_zip(handler, query):
    body = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + b"\xff" * 64
    handler.respond(200, body, [("Content-Encoding", "gzip")])


ROUTES = {
    "/owner/titled": titled,
    "/owner/untitled": untitled,
    "/owner/plain": plain,
    "/owner/hops": hops,
    "/owner/to-https": to_https,
    "/owner/no-location": no_location,
    "/owner/bad-location": bad_location,
    "/owner/secret-location": secret_location,
    "/owner/token-hops": token_hops,
    "/owner/to-no-host": to_no_host,
    "/owner/odd-location": odd_location,
    "/owner/gzip": zipped,
    "/owner/truncated": truncated,
    "/owner/bad-gzip": bad_zip,
    "/owner/gzip-variants": gzip_variants,
}


class Proxy(harness.LocalServer, ThreadingHTTPServer):

    def __init__(self):
        super().__init__(Handler)
        self.requests = []
        self.lock = threading.Lock()
        self.tunnel_endpoint = None

    def record(self, method, target, headers):
        with self.lock:
            self.requests.append((method, target, headers))

    @property
    def url(self):
        return self.origin


class SilentServer(harness.LocalServer, socketserver.ThreadingTCPServer):
    """Accepts connections and never says a word (a stalled handshake)."""

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            self.request.settimeout(30)
            try:
                while self.request.recv(4096):
                    pass
            except OSError:
                pass

    def __init__(self):
        super().__init__(SilentServer.Handler)


class TlsServer(harness.LocalServer, socketserver.ThreadingTCPServer):
    """Answers every request over TLS with a certificate nobody trusts."""

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            self.request.settimeout(WAIT)
            try:
                with self.server.context.wrap_socket(
                        self.request, server_side=True) as tls:
                    tls.recv(65536)
                    tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
            except (OSError, ssl.SSLError):
                pass

    def __init__(self, cert, key):
        super().__init__(TlsServer.Handler)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)


def header(headers, name):
    values = [v for k, v in headers if k.lower() == name.lower()]
    return values[0] if values else None


class FetchTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.proxy = harness.serve(self, Proxy())
        self.write("type.lst", TYPES)

    def enlist(self, url, stdin=ANSWERS, env=None):
        if env is None:
            env = {"HTTP_PROXY": self.proxy.url}
        return harness.run(harness.ENLIST, ["-url", url], cwd=self.dir,
                           stdin=stdin, env=env)

    def stored(self):
        return json.loads(self.read("data.json"))

    def assert_aborted(self, result, stderr):
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(result.stderr, stderr, result)
        self.assertNotIn(b"What is type", result.stdout)
        self.assertFalse(self.exists("data.json"))

    def test_title_gives_the_description_and_the_request_is_minimal(self):
        result = self.enlist("http://github.com/owner/titled#readme")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, b"")
        self.assertNotIn(b"Don't have descriptions", result.stdout)
        entry = self.stored()["titled"]
        self.assertEqual(entry["Type"], "Recon")
        self.assertIn("| A tool for x & y: more |", entry["Data"])

        (method, target, headers), = self.proxy.requests
        self.assertEqual((method, target),
                         ("GET", "http://github.com/owner/titled"))
        names = sorted(k.lower() for k, _ in headers)
        self.assertEqual(names, ["accept-encoding", "host", "user-agent"])
        self.assertEqual(header(headers, "Host"), "github.com")
        self.assertEqual(header(headers, "Accept-Encoding"), "gzip")
        self.assertRegex(header(headers, "User-Agent"), r"^libcurl/\d+\.\d+")

    def test_user_info_goes_as_basic_authorization_only(self):
        result = self.enlist("http://alice:s%40cret@github.com/owner/titled")
        self.assertEqual(result.returncode, 0, result)
        (_, target, headers), = self.proxy.requests
        self.assertEqual(target, "http://github.com/owner/titled")
        self.assertEqual(header(headers, "Authorization"),
                         "Basic " + base64.b64encode(b"alice:s@cret").decode())
        # The row links to the page without the credentials.
        self.assertIn("](http://github.com/owner/titled)",
                      self.stored()["titled"]["Data"])

    def test_page_without_title(self):
        result = self.enlist("http://github.com/owner/untitled")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, b"Fail to get HTML title\n")
        self.assertNotIn(b"Don't have descriptions", result.stdout)
        self.assertIn("| asdf |", self.stored()["untitled"]["Data"])

    def test_title_without_separator_asks_for_the_description(self):
        result = self.enlist("http://github.com/owner/plain",
                             stdin=b"typed by hand\r\n" + ANSWERS)
        self.assertEqual(result.returncode, 0, result)
        self.assertTrue(result.stdout.startswith(
            b"[+] Don't have descriptions / input description\n"
            b"Successfully Opened type.lst\n"), result)
        entry = self.stored()["plain"]
        self.assertIn("| typed by hand |", entry["Data"])
        self.assertEqual((entry["Type"], entry["Method"]), ("Recon", "XSS"))

    def test_error_page_is_read_like_any_other(self):
        result = self.enlist("http://github.com/owner/gone")
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("| no such repository |", self.stored()["gone"]["Data"])

    def test_gzip_body_is_decoded(self):
        result = self.enlist("http://github.com/owner/gzip")
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("| Compressed page |", self.stored()["gzip"]["Data"])

    def test_unreadable_bodies_abort(self):
        for path in ("truncated", "bad-gzip"):
            with self.subTest(path):
                result = self.enlist("http://github.com/owner/" + path)
                self.assert_aborted(result, b"Fail to parse html\n")

    def test_gzip_body_must_reach_its_end(self):
        for kind in ("truncated", "header-only", "no-trailer", "bad-checksum",
                     "bad-length"):
            with self.subTest(kind):
                result = self.enlist(
                    "http://github.com/owner/gzip-variants?kind=" + kind)
                self.assert_aborted(result, b"Fail to parse html\n")
        result = self.enlist("http://github.com/owner/gzip-variants?kind=members")
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("| Second member |",
                      self.stored()["gzip-variants"]["Data"])

    def test_nine_redirects_are_followed_with_referer_and_no_cookie(self):
        result = self.enlist("http://bob:pw@github.com/owner/hops?hops=9")
        self.assertEqual(result.returncode, 0, result)
        self.assertIn("| Moved here |", self.stored()["hops"]["Data"])
        self.assertEqual(len(self.proxy.requests), 10)
        expected = ["http://github.com/owner/hops?hops=%d" % n
                    for n in range(9, -1, -1)]
        self.assertEqual([t for _, t, _ in self.proxy.requests], expected)
        # The first Location names no user info, so only the first request
        # carries the credentials; the Referer never does.
        first_headers = self.proxy.requests[0][2]
        self.assertIsNone(header(first_headers, "Referer"))
        self.assertEqual(header(first_headers, "Authorization"),
                         "Basic " + base64.b64encode(b"bob:pw").decode())
        for n, (_, _, headers) in enumerate(self.proxy.requests[1:], 1):
            self.assertEqual(header(headers, "Referer"), expected[n - 1])
            self.assertIsNone(header(headers, "Authorization"))
            self.assertIsNone(header(headers, "Cookie"))
            self.assertNotIn("accept", [k.lower() for k, _ in headers])

    def test_tenth_redirect_is_refused(self):
        result = self.enlist("http://github.com/owner/hops?hops=10")
        self.assert_aborted(
            result, b'Get "http://github.com/owner/hops?hops=0": '
                    b"stopped after 10 redirects\n")
        self.assertEqual(len(self.proxy.requests), 10)

    def test_redirects_without_a_usable_location(self):
        for status in ("301", "302", "303"):
            with self.subTest(status):
                url = "http://u:secret@github.com/owner/no-location?status="
                result = self.enlist(url + status)
                self.assert_aborted(
                    result, b'Get "http://u:***@github.com/owner/no-location'
                            b'?status=' + status.encode() +
                            b'": ' + status.encode() +
                            b" response missing Location header\n")
        for status in ("307", "308"):
            with self.subTest(status):
                result = self.enlist(
                    "http://github.com/owner/no-location?status=" + status)
                self.assertEqual(result.returncode, 0, result)
                self.assertIn("| Kept as the page |",
                              self.stored()["no-location"]["Data"])
        result = self.enlist("http://github.com/owner/bad-location")
        self.assertEqual(result.returncode, 2, result)
        self.assertTrue(result.stderr.startswith(
            b'Get "http://github.com/owner/bad-location": failed to parse '
            b'Location header "/owner/%zz": '), result)
        self.assertTrue(result.stderr.endswith(
            b'invalid URL escape "%zz"\n'), result)

    def test_redirects_to_no_host_or_without_a_location_as_sent(self):
        self.assert_aborted(self.enlist("http://github.com/owner/to-no-host"),
                            b'Get "http:///owner/repo": no Host in request '
                            b"URL\n")
        for kind in ("spaced", "folded"):
            with self.subTest(kind):
                url = "http://github.com/owner/odd-location?kind=" + kind
                self.assert_aborted(
                    self.enlist(url),
                    b'Get "' + url.encode() + b'": 301 response missing '
                    b"Location header\n")

    def test_messages_never_show_credentials(self):
        cases = [
            ("http://github.com/owner/secret-location", {},
             b'Get "http://github.com/owner/secret-location": failed to parse '
             b'Location header "http://luser:***@github.com/x": parse '
             b'"http://luser:***@github.com/x": invalid URL escape "***"\n'),
            ("http://github.com/owner/token-hops?hops=10", {},
             b'Get "http://***@github.com/owner/token-hops?hops=0": '
             b"stopped after 10 redirects\n"),
            ("http://ghp_TOKEN@github.com/owner/titled",
             {"REQUEST_METHOD": "GET"},
             b'Get "http://***@github.com/owner/titled": refusing to use the '
             b"HTTP_PROXY value while REQUEST_METHOD is set\n"),
            ("https://user:PA/SS@github.com/o/r", {},
             b'parse "https://user:***@github.com/o/r": invalid port "***" '
             b"after host\n"),
        ]
        for url, env, stderr in cases:
            with self.subTest(url):
                result = self.enlist(
                    url, env=dict({"HTTP_PROXY": self.proxy.url}, **env))
                self.assert_aborted(result, stderr)
        result = self.enlist("http://github.com/owner/titled",
                             env={"HTTP_PROXY": "http://puser:PROXY/PASS@h:1"})
        self.assert_aborted(
            result, b'Get "http://github.com/owner/titled": invalid proxy '
                    b'address "http://puser:***@h:1": invalid port "***" after '
                    b"host\n")

    def test_proxy_variables(self):
        cases = [
            ("lower case", {"http_proxy": self.proxy.url}),
            ("empty upper case", {"HTTP_PROXY": "", "http_proxy": self.proxy.url}),
            ("no scheme", {"HTTP_PROXY": self.proxy.url[len("http://"):]}),
            ("other host excluded", {"HTTP_PROXY": self.proxy.url,
                                     "NO_PROXY": "example.com,10.0.0.0/8"}),
        ]
        for name, env in cases:
            with self.subTest(name):
                self.proxy.requests.clear()
                result = self.enlist("http://github.com/owner/titled", env=env)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(len(self.proxy.requests), 1)

    def test_http_proxy_is_refused_in_a_cgi_environment(self):
        result = self.enlist("http://a:b@github.com/owner/titled",
                             env={"HTTP_PROXY": self.proxy.url,
                                  "REQUEST_METHOD": "GET"})
        self.assertEqual(result.returncode, 2, result)
        self.assertTrue(result.stderr.startswith(
            b'Get "http://a:***@github.com/owner/titled": '), result)
        self.assertIn(b"REQUEST_METHOD", result.stderr)
        self.assertEqual(self.proxy.requests, [])
        self.assertFalse(self.exists("data.json"))

    def test_unfetchable_schemes_abort_without_a_request(self):
        cases = [("ftp://github.com/owner/repo",
                  b'Get "ftp://github.com/owner/repo": '
                  b'unsupported protocol scheme "ftp"\n'),
                 ("//github.com/owner/repo",
                  b'Get "//github.com/owner/repo": '
                  b'unsupported protocol scheme ""\n')]
        for url, stderr in cases:
            with self.subTest(url):
                self.assert_aborted(self.enlist(url), stderr)
        self.assertEqual(self.proxy.requests, [])

    def make_certificate(self):
        cert, key = self.path("cert.pem"), self.path("key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
             "-keyout", key, "-out", cert, "-days", "1", "-subj",
             "/CN=github.com", "-addext", "subjectAltName=DNS:github.com"],
            check=True, capture_output=True, timeout=60)
        return cert, key

    def test_untrusted_certificate_fails_the_fetch(self):
        tls = harness.serve(self, TlsServer(*self.make_certificate()))
        self.proxy.tunnel_endpoint = tls.server_address
        cases = [
            ("HTTPS_PROXY", {"HTTPS_PROXY": self.proxy.url,
                             "REQUEST_METHOD": "GET"}),
            ("HTTP_PROXY fallback", {"https_proxy": "",
                                     "HTTP_PROXY": self.proxy.url}),
        ]
        for name, env in cases:
            with self.subTest(name):
                self.proxy.requests.clear()
                result = self.enlist("https://github.com/owner/repo", env=env)
                self.assertEqual(result.returncode, 2, result)
                self.assertTrue(result.stderr.startswith(
                    b'Get "https://github.com/owner/repo": '), result)
                self.assertIn(b"certificate", result.stderr)
                (method, target, _), = self.proxy.requests
                self.assertEqual((method, target), ("CONNECT", "github.com:443"))
        self.assertFalse(self.exists("data.json"))

    def test_redirect_to_https_sends_no_referer(self):
        tls = harness.serve(self, TlsServer(*self.make_certificate()))
        self.proxy.tunnel_endpoint = tls.server_address
        result = self.enlist("http://github.com/owner/to-https")
        self.assertEqual(result.returncode, 2, result)
        self.assertIn(b'Get "https://github.com/owner/repo": ', result.stderr)
        methods = [m for m, _, _ in self.proxy.requests]
        self.assertEqual(methods, ["GET", "CONNECT"])

    def test_stalled_tls_handshake_times_out(self):
        silent = harness.serve(self, SilentServer())
        self.proxy.tunnel_endpoint = silent.server_address
        started = time.monotonic()
        result = self.enlist("https://github.com/owner/repo",
                             env={"HTTPS_PROXY": self.proxy.url})
        self.assert_aborted(
            result, b'Get "https://github.com/owner/repo": '
                    b"TLS handshake timeout\n")
        self.assertGreaterEqual(time.monotonic() - started, 9)


@unittest.skipUnless(harness.is_root(), "needs root for a network namespace")
class NoProxyTest(harness.ScratchTestCase):
    """Runs enlist in a network namespace without any interface up: a direct
    request fails at name resolution, one through the proxy at 127.0.0.1
    fails to connect, and nothing can leave the machine either way."""

    def setUp(self):
        super().setUp()
        probe = subprocess.run(["unshare", "--net", "--", "true"],
                               capture_output=True, timeout=30)
        if probe.returncode != 0:
            self.skipTest("unshare --net is not possible here")
        self.write("type.lst", TYPES)

    def enlist_isolated(self, env):
        return harness.run("unshare", ["--net", "--", harness.ENLIST, "-url",
                                       "http://github.com/owner/repo"],
                           cwd=self.dir, stdin=ANSWERS, env=env)

    def test_no_proxy_entries_go_direct(self):
        proxy = "http://127.0.0.1:9"
        cases = [("github.com", True), (".com", True), ("*", True),
                 ("GitHub.com:80", True), ("github.com:8080", False),
                 ("hub.com", False), ("", False)]
        for no_proxy, direct in cases:
            with self.subTest(no_proxy=no_proxy):
                result = self.enlist_isolated({"HTTP_PROXY": proxy,
                                               "NO_PROXY": no_proxy})
                self.assertEqual(result.returncode, 2, result)
                self.assertTrue(result.stderr.startswith(
                    b'Get "http://github.com/owner/repo": '), result)
                self.assertEqual(b"resolve" in result.stderr, direct, result)
                self.assertEqual(b"127.0.0.1" in result.stderr, not direct,
                                 result)
                self.assertFalse(self.exists("data.json"))


if __name__ == "__main__":
    unittest.main()

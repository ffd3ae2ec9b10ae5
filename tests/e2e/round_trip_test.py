"""enlist composes the rows, tabulate publishes them and vet reads them back:
a list built with every way of adding, replacing and removing an entry must
pass vet without a problem or a warning. Repository pages come from a proxy
on 127.0.0.1, so nothing leaves the machine."""

import os
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness

VET = os.environ.get("VET", "vet")

TYPES = b"Recon\nScanner\nFuzzer\n"
HEAD = b"# Tools\n\n"
FOOT = b"\n## Licence\n\nMIT\n"


class PageProxy(harness.LocalServer, ThreadingHTTPServer):
    """Answers every plain request with a repository page whose title names
    the path, as the code host titles its pages."""

    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            path = self.path.split("github.com", 1)[-1]
            body = ("<html><head><title>GitHub - %s: Tool at %s</title>"
                    "</head></html>" % (path.strip("/"), path)).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    def __init__(self):
        super().__init__(self.Handler)
        self.url = self.origin


class RoundTripTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        proxy = harness.serve(self, PageProxy())
        self.env = {"HTTP_PROXY": proxy.url}
        self.write("type.lst", TYPES)
        self.write("template/head.md", HEAD)
        self.write("template/foot.md", FOOT)

    def enlist(self, *args, stdin=None):
        if stdin is None:
            result = harness.run_stdin_closed(harness.ENLIST, args,
                                              cwd=self.dir, env=self.env)
        else:
            result = harness.run(harness.ENLIST, args, cwd=self.dir,
                                 stdin=stdin, env=self.env)
        self.assertEqual(result.returncode, 0, result)
        return result

    def test_every_way_of_adding_passes_vet(self):
        # The dialogue, for a page elsewhere and for a repository page.
        self.enlist("-url", "https://example.org/zap",
                    stdin=b"zap\nIntercepting proxy\n1\nWVS\n")
        self.enlist("-url", "http://github.com/acme/sqlmap",
                    stdin=b"1\nSQLi\n")
        # Every answer as a flag, for both kinds of page and an
        # organisation's page, with a "|" written as the cell needs it.
        self.enlist("-url", "https://github.com/acme/ffuf", "-desc",
                    "Fast fuzzer", "-type", "Fuzzer", "-method", "Web")
        self.enlist("-url", "https://burp.example/", "-name", "burp",
                    "-desc", "Proxy \\| scanner", "-type", "Scanner",
                    "-method", "Proxy")
        self.enlist("-url", "https://github.com/traccar", "-name", "traccar",
                    "-desc", "GPS tracking", "-type", "Recon",
                    "-method", "GPS")
        # A repository that moved, kept under its name; a correction of a
        # description; a removal.
        self.enlist("-url", "https://github.com/new-owner/sqlmap", "-name",
                    "sqlmap", "-desc", "Automatic SQL injection",
                    "-type", "Scanner", "-method", "SQLi")
        self.enlist("-url", "https://example.org/zap", "-name", "zap",
                    "-desc", "Web proxy", "-type", "Scanner",
                    "-method", "WVS")
        self.enlist("-url", "https://example.org/tmp", "-name", "tmp",
                    "-desc", "To go", "-type", "Recon", "-method", "X")
        removed = self.enlist("-remove", "tmp")
        self.assertEqual(removed.stdout, b'[+] Removed "tmp"\n')

        published = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(published.returncode, 0, published)
        readme = self.read("README.md")
        self.assertTrue(readme.startswith(HEAD) and readme.endswith(FOOT))
        for name in (b"[zap]", b"[sqlmap]", b"[ffuf]", b"[burp]",
                     b"[traccar]"):
            self.assertIn(name, readme)
        self.assertNotIn(b"[tmp]", readme)

        vetted = harness.run(VET, cwd=self.dir)
        self.assertEqual(
            (vetted.returncode, vetted.stdout, vetted.stderr),
            (0, b"5 entries, 0 problems, 0 warnings\n", b""))


if __name__ == "__main__":
    unittest.main()

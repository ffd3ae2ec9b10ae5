"""End-to-end tests of the templates' links under vet -links: a list whose
head and foot link a local server on 127.0.0.1 and files of the list, each
problem checked at its place, and the rows' badges never asked for."""

import unittest

import harness
import vet_links_test
import vet_test
from vet_test import member, record


class TemplateHandler(vet_links_test.Handler):
    """/moved redirects to /ok, paths that begin with /missing are not
    found, and every other path is alive."""

    def do_GET(self):
        self.server.record(self.path, None)
        if self.path == "/moved":
            self.answer(301, [("Location", "/ok")])
        else:
            self.answer(404 if self.path.startswith("/missing") else 200)


def place(text, needle):
    """LINE:COLUMN of the first `needle` in `text`."""
    before = text[:text.index(needle)]
    return "%d:%d" % (before.count("\n") + 1,
                      len(before) - (before.rfind("\n") + 1) + 1)


class TemplateLinksTest(vet_test.VetTestCase):

    def setUp(self):
        super().setUp()
        self.server = vet_links_test.Server(TemplateHandler)
        self.addCleanup(self.server.stop)

    def test_links_and_files_of_the_templates_at_their_places(self):
        base = self.server.base
        head = ("# Tools [![stars](%s/badge-list.svg)](%s/ok)\n"
                "\n"
                "See the [guide](CONTRIBUTING.md), the [licence](LICENSE#terms)"
                " and [a folder](docs/).\n" % (base, base))
        foot = ("## Contributing\n"
                "\n"
                "Read <%s/moved>, write to [us](mailto:x@y.org), [top](#top),\n"
                "  or see [the archive](%s/missing-archive) and "
                "%s/missing-bare too.\n"
                "\n"
                "    [code](%s/missing-code) `[span](%s/missing-span)`\n"
                % (base, base, base, base, base))
        badge = "![](%s/badge)" % base
        data = "| Proxy/MITM  | [entry](%s/entry) |  d|%s|%s" % (
            base, badge, badge)
        self.write("list/data.json", "{\n" + member("entry", record(
            "Proxy", "MITM", data)) + "\n}")
        self.write("list/type.lst", "Proxy\n")
        self.write("list/template/head.md", head)
        self.write("list/template/foot.md", foot)
        self.write("list/CONTRIBUTING.md", "How.\n")
        self.write("list/docs/index.md", "Docs.\n")
        done = harness.run(harness.TABULATE, cwd=self.path("list"))
        self.assertEqual(done.returncode, 0, done)

        # The list named as an argument, options after it.
        result = self.vet("list", "-links", "-timeout", "5")
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[:-1], [
            "list/template/foot.md:%s: redirect: redirected to %s/ok: "
            "%s/moved" % (place(foot, "<"), base, base),
            "list/template/foot.md:%s: link: dead: 404 Not Found: "
            "%s/missing-archive" % (place(foot, "[the archive]"), base),
            "list/template/foot.md:%s: link: dead: 404 Not Found: "
            "%s/missing-bare" % (place(foot, base + "/missing-bare"), base),
            "list/template/head.md:%s: link: no such file: list/LICENSE"
            % place(head, "[licence]"),
        ], result)
        self.assertTrue(lines[-1].endswith(", 6 links checked"), lines[-1])
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        self.assertEqual(
            sorted(set(path for path, _ in self.server.requests)),
            ["/badge-list.svg", "/entry", "/missing-archive", "/missing-bare",
             "/moved", "/ok"])

        # Without -links the templates' links are not looked at.
        result = self.vet("list")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(result.stdout.splitlines()), 1, result)


if __name__ == "__main__":
    unittest.main()

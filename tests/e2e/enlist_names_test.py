"""The names that enlist takes from code-host URLs: a repository's name that
another tool already holds is refused rather than replaced, and the pages of
organisations and users become entries of their own. Repository pages are
served by a local proxy."""

import json
import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from enlist_cli_test import (  # noqa: E402
    DESC_PROMPT, METHOD_PROMPT, NAME_PROMPT, TYPE_PROMPT, manual_row)
from enlist_fetch_test import Proxy  # noqa: E402

TYPES = "Recon\nScanner\n"
MENU = "Successfully Opened type.lst\n[0] Recon\n[1] Scanner\n"
FLAGS = ["-type", "Scanner", "-method", "M"]
# What the proxy's page for an unknown repository gives as description.
FETCHED = "no such repository"
# What enlist says of that page, which answers 404.
NOT_FOUND = b"enlist: the page answered 404 Not Found; check the URL\n"


def clash(name, link, word=None):
    return ("enlist: \"%s\" already links %s; give this entry its own name "
            "with -name, or -name %s to replace it\n"
            % (name, link, word or name)).encode()


def replaced(name, link):
    return ('enlist: replaced "%s", which linked %s\n' % (name, link)).encode()


class NamesTestCase(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.proxy = harness.serve(self, Proxy())
        self.env = {"HTTP_PROXY": self.proxy.url,
                    "HTTPS_PROXY": self.proxy.url}
        self.write("type.lst", TYPES)

    def enlist(self, url, *args):
        """A run with every answer but the name and the description given,
        standard input closed."""
        return harness.run_stdin_closed(harness.ENLIST,
                                        ["-url", url] + FLAGS + list(args),
                                        cwd=self.dir, env=self.env)

    def catalogue(self):
        if not self.exists("data.json"):
            return {}
        return json.loads(self.read("data.json"))

    def link_of(self, name):
        data = self.catalogue()[name]["Data"]
        return data[data.index("](") + 2:data.index(") |")]

    def assertStored(self, r, stderr=b""):
        # The pages fetched here are the proxy's 404 page; enlist reads it
        # after saying so.
        told = r.stderr.removeprefix(NOT_FOUND)
        self.assertEqual((r.returncode, told), (0, stderr), r)


class ClashTest(NamesTestCase):

    def setUp(self):
        super().setUp()
        self.first = "http://github.com/bitwarden/server"
        self.assertStored(self.enlist(self.first, "-desc", "Bitwarden"))
        self.before = self.read("data.json")

    def test_a_name_from_the_path_that_another_tool_holds_is_refused(self):
        for args in ([], ["-desc", "d"], ["-isFirst"]):
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                answers = b"typed\n0\nM\n"
                os.write(write_end, answers)
                os.close(write_end)
                try:
                    proc = subprocess.run(
                        [harness.ENLIST, "-url",
                         "http://github.com/gotify/server"] + args,
                        cwd=self.dir, stdin=read_end, capture_output=True,
                        env=dict(os.environ, **self.env),
                        timeout=harness.TIMEOUT)
                    unread = os.read(read_end, 100)
                finally:
                    os.close(read_end)
                self.assertEqual(
                    (proc.returncode, proc.stdout, proc.stderr),
                    (2, b"", clash("server", self.first)))
                self.assertEqual(unread, answers)
                self.assertEqual(self.read("data.json"), self.before)
                self.assertEqual(self.proxy.requests, [])

    def test_the_same_repository_again_replaces_its_entry(self):
        cases = [  # the URL, what standard error says
            (self.first, b""),
            ("http://github.com/bitwarden/server/#readme", b""),
            ("http://github.com/bitwarden/server/tree/main",
             replaced("server", "http://github.com/bitwarden/server/#readme")),
        ]
        for url, stderr in cases:
            with self.subTest(url=url):
                self.assertStored(self.enlist(url), stderr)
                self.assertEqual(self.link_of("server"), url)
                self.assertIn("| %s |" % FETCHED,
                              self.catalogue()["server"]["Data"])

    def test_a_name_given_resolves_the_clash_either_way(self):
        other = "http://github.com/gotify/server"
        self.assertStored(self.enlist(other, "-name", "gotify-server"))
        self.assertEqual(self.link_of("server"), self.first)
        self.assertEqual(self.link_of("gotify-server"), other)
        self.assertIn("/github/stars/gotify/server)",
                      self.catalogue()["gotify-server"]["Data"])
        self.assertStored(self.enlist(other, "-name", "server", "-desc", "d"),
                          replaced("server", self.first))
        self.assertEqual(self.link_of("server"), other)

    def test_the_name_to_paste_is_quoted_for_the_shell(self):
        first = "http://github.com/a/it%27s%20%24x"
        self.assertStored(self.enlist(first, "-desc", "d"))
        url = "http://github.com/b/it%27s%20%24x"
        word = "'it'\\''s $x'"
        r = self.enlist(url, "-desc", "d")
        self.assertEqual((r.returncode, r.stderr),
                         (2, clash("it's $x", first, word)))
        # The suggestion, pasted into a shell, names the entry.
        command = " ".join(["'%s'" % harness.ENLIST, "-url", url, "-desc", "d"]
                           + FLAGS + ["-name", word])
        proc = subprocess.run(["sh", "-c", command], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=harness.TIMEOUT)
        self.assertEqual((proc.returncode, proc.stderr),
                         (0, replaced("it's $x", first)))
        self.assertEqual(self.link_of("it's $x"), url)


class OrganisationPageTest(NamesTestCase):

    URLS = ["https://github.com/traccar", "https://github.com/traccar/",
            "https://github.com", "https://github.com/",
            "https://github.com/owner//repo", "https://github.com/cozy/"]

    def test_organisation_pages_are_manual_entries_given_by_flags(self):
        for i, url in enumerate(self.URLS):
            with self.subTest(url=url):
                name = "org%d" % i
                r = self.enlist(url, "-name", name, "-desc", "An org")
                self.assertStored(r)
                self.assertTrue(r.stdout.startswith(
                    b"Successfully Opened type.lst\n"), r)
                self.assertEqual(self.catalogue()[name]["Data"],
                                 manual_row("Scanner", "M", name, url,
                                            "An org"))
        self.assertEqual(len(self.catalogue()), len(self.URLS))
        self.assertEqual(self.proxy.requests, [])

    def test_organisation_pages_are_manual_entries_asked_for(self):
        for url in self.URLS:
            with self.subTest(url=url):
                if self.exists("data.json"):
                    os.remove(self.path("data.json"))
                r = harness.run(harness.ENLIST, ["-url", url], cwd=self.dir,
                                stdin=b"org\nAn org\n1\nM\n", env=self.env)
                self.assertStored(r)
                self.assertEqual(r.stdout, (
                    NAME_PROMPT + DESC_PROMPT + MENU + TYPE_PROMPT +
                    "Scanner\n" + METHOD_PROMPT +
                    "open data.json: no such file or directory\n").encode())
                self.assertEqual(self.catalogue()["org"]["Data"],
                                 manual_row("Scanner", "M", "org", url,
                                            "An org"))
        self.assertEqual(self.proxy.requests, [])

    def test_never_an_entry_with_the_empty_name(self):
        for url in self.URLS:
            with self.subTest(url=url):
                r = harness.run(harness.ENLIST, ["-url", url], cwd=self.dir,
                                stdin=b"\nAn org\n1\nM\n", env=self.env)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (
                    2, NAME_PROMPT.encode(),
                    b'enlist: "%s" names no repository, so the entry needs a '
                    b"name: type one at the prompt or give it with -name\n"
                    % url.encode()))
        self.assertFalse(self.exists("data.json"))


class ReplayTest(NamesTestCase):
    """A list of tools with clashing repository names, added one run each
    as a script would: every tool is stored under its own name or refused,
    and nothing stored is ever lost."""

    NAMES = ["server", "core", "panel", "app", "homepage"]
    OWNERS = ["bitwarden", "gotify", "nextcloud", "owncloud", "dovecot"]
    ORGS = ["traccar", "cozy", "jitsi", "matrix-org", "mastodon"]

    def tools(self):
        tools = []
        for n, name in enumerate(self.NAMES):
            for o, owner in enumerate(self.OWNERS):
                # Every other one is fetched, the rest added offline.
                offline = (n + o) % 2 == 0
                tools.append(("http://github.com/%s/%s" % (owner, name),
                              ["-desc", "%s's %s" % (owner, name)]
                              if offline else []))
        for org in self.ORGS:
            tools.append(("https://github.com/%s/" % org,
                          ["-name", org, "-desc", "The %s project" % org]))
        random.Random(21).shuffle(tools)
        return tools

    def test_every_tool_is_stored_under_its_own_name_or_refused(self):
        holder = {}  # name -> the URL that holds it
        refused = []
        for url, args in self.tools():
            before = self.catalogue()
            r = self.enlist(url, *args)
            name = (args[args.index("-name") + 1] if "-name" in args
                    else url.rsplit("/", 1)[1])
            if name in holder:
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", clash(name, holder[name])), url)
                self.assertEqual(self.catalogue(), before)
                refused.append((url, args))
                continue
            self.assertStored(r)
            holder[name] = url
            after = self.catalogue()
            self.assertEqual(self.link_of(name), url)
            # Nothing stored before is lost or changed.
            self.assertEqual({k: v for k, v in after.items() if k != name},
                             before)
        self.assertEqual(len(refused), 20)
        self.assertEqual(len(holder), 10)

        # Each refused tool, given its own name, is stored beside the others.
        for url, args in refused:
            owner, name = url.split("/")[-2:]
            before = self.catalogue()
            self.assertStored(self.enlist(url, "-name", owner + "-" + name,
                                          *args))
            self.assertEqual(self.catalogue()[name], before[name])
        catalogue = self.catalogue()
        self.assertEqual(len(catalogue), 30)
        links = sorted(self.link_of(name) for name in catalogue)
        self.assertEqual(links, sorted(url for url, _ in self.tools()))
        for name in self.ORGS:
            self.assertIn("message=it's%20not%20github",
                          catalogue[name]["Data"])


if __name__ == "__main__":
    unittest.main()

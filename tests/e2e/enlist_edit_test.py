"""The built enlist correcting entries with -edit: only the fields given
change, the row is what a new entry with the same answers gets, and nothing
is asked or fetched. Beside it, the runs that must store nothing: a script
that answers some prompts and meets the end of its input at another, and
names or descriptions that would change the row's Markdown; and what a
repository page's title gives as description, and says of a page that
answers with an error."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import enlist_fetch_test  # noqa: E402
import harness  # noqa: E402
from enlist_cli_test import DESC_PROMPT, NAME_PROMPT  # noqa: E402
from enlist_fetch_test import Proxy  # noqa: E402

TYPES = "Utility\nScanner\nFuzzer\n"
TYPE_OPENED = b"Successfully Opened type.lst\n"
# No proxy answers here: a run that fetched would fail.
DEAD_PROXY = {"HTTP_PROXY": "http://127.0.0.1:9",
              "HTTPS_PROXY": "http://127.0.0.1:9"}
NOT_FOUND = b"enlist: the page answered 404 Not Found; check the URL\n"

# The entries every edit starts from: (name, url, description, type,
# method). bat and lazygit have repository rows, tool a manual one.
ENTRIES = [
    ("bat", "https://github.com/sharkdp/bat", "A cat clone", "Utility",
     "Pager"),
    ("lazygit", "https://github.com/jesseduffield/lazygit",
     "simple terminal UI for git commands: by hand", "Utility", "Git"),
    ("tool", "https://example.org/tool", "Finds things", "Scanner", "XSS"),
]


class EditTestCase(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.write("type.lst", TYPES)

    def enlist(self, *args, cwd=None, stdin=None, env=None):
        """A run with standard input closed (or fed `stdin`) and no proxy
        that answers."""
        env = DEAD_PROXY if env is None else env
        if stdin is None:
            return harness.run_stdin_closed(harness.ENLIST, args,
                                            cwd=cwd or self.dir, env=env)
        return harness.run(harness.ENLIST, args, cwd=cwd or self.dir,
                           stdin=stdin, env=env)

    def add(self, name, url, desc, type_, method, cwd=None):
        r = self.enlist("-url", url, "-name", name, "-desc", desc, "-type",
                        type_, "-method", method, cwd=cwd)
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)

    def catalogue(self):
        return json.loads(self.read("data.json"))

    def assertRefused(self, r, stderr, stdout=b"", before=None):
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, stdout, stderr), r)
        if before is None:
            self.assertFalse(self.exists("data.json"))
        else:
            self.assertEqual(self.read("data.json"), before)


class EditTest(EditTestCase):

    def setUp(self):
        super().setUp()
        for entry in ENTRIES:
            self.add(*entry)
        self.before = self.read("data.json")

    def as_new_entry(self, steps):
        """data.json after `steps` (lists of arguments, each a run of enlist
        that must succeed) on a copy of the catalogue edited."""
        other = tempfile.mkdtemp(prefix="e2e-new-")
        self.addCleanup(shutil.rmtree, other, ignore_errors=True)
        shutil.copy(self.path("type.lst"), other)
        with open(os.path.join(other, "data.json"), "wb") as f:
            f.write(self.before)
        for args in steps:
            # A store under a taken name may say what it replaced.
            r = self.enlist(*args, cwd=other)
            self.assertEqual(r.returncode, 0, r)
        with open(os.path.join(other, "data.json"), "rb") as f:
            return f.read()

    def test_each_change_gives_the_row_of_a_new_entry_with_those_answers(self):
        bat = dict(zip(["name", "url", "desc", "type", "method"], ENTRIES[0]))
        tool = dict(zip(["name", "url", "desc", "type", "method"],
                        ENTRIES[2]))
        cases = [  # the entry, the flags, the answers then, the line told
            (bat, ["-url", "https://github.com/sharkdp/bat-new"],
             {"url": "https://github.com/sharkdp/bat-new"}, b"link"),
            (tool, ["-url", "https://example.org/other"],
             {"url": "https://example.org/other"}, b"link"),
            # A new link of the code host takes the repository layout, and
            # one elsewhere the manual layout.
            (tool, ["-url", "https://github.com/owner/tool"],
             {"url": "https://github.com/owner/tool"}, b"link"),
            (bat, ["-url", "https://bat.example/"],
             {"url": "https://bat.example/"}, b"link"),
            (bat, ["-desc", "A cat(1) clone: with wings"],
             {"desc": "A cat(1) clone: with wings"}, b"description"),
            (tool, ["-desc", "Finds more"], {"desc": "Finds more"},
             b"description"),
            (bat, ["-type", "Fuzzer"], {"type": "Fuzzer"}, b"type"),
            (tool, ["-method", "SQLi"], {"method": "SQLi"}, b"method"),
            (bat, ["-desc", "d", "-type", "Scanner"],
             {"desc": "d", "type": "Scanner"}, b"description, type"),
            (tool, ["-method", "M", "--url=https://u:pw@example.org/t"],
             {"method": "M", "url": "https://example.org/t"},
             b"link, method"),
        ]
        for entry, flags, answers, told in cases:
            with self.subTest(flags=flags):
                self.write("data.json", self.before)
                r = self.enlist("-edit", entry["name"], *flags)
                want_out = (TYPE_OPENED if "-type" in flags else b"") + (
                    b'[+] Edited "%s": %s\n' % (entry["name"].encode(), told))
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, want_out, b""), r)
                new = dict(entry, **answers)
                want = self.as_new_entry([[
                    "-url", new["url"], "-name", new["name"], "-desc",
                    new["desc"], "-type", new["type"], "-method",
                    new["method"]]])
                self.assertEqual(self.read("data.json"), want)

    def test_a_rename_is_one_store_of_the_new_name_without_the_old(self):
        cases = [  # the flags, the answers then, what is told
            (["-name", "batcat"], {}, b'[+] Renamed "bat" to "batcat"\n'),
            (["-name", "a b", "-desc", "d"], {"desc": "d"},
             b'[+] Renamed "bat" to "a b"\n[+] Edited "a b": description\n'),
        ]
        name, url, desc, type_, method = ENTRIES[0]
        for flags, answers, told in cases:
            with self.subTest(flags=flags):
                self.write("data.json", self.before)
                r = self.enlist("-edit", name, *flags)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, told, b""), r)
                want = self.as_new_entry([
                    ["-remove", name],
                    ["-url", url, "-name", flags[1], "-desc",
                     answers.get("desc", desc), "-type", type_,
                     "-method", method]])
                self.assertEqual(self.read("data.json"), want)
                self.assertEqual(self.listdir(),
                                 ["data.json", "type.lst"])

    def test_the_fix_line_of_a_moved_repository_keeps_the_rest(self):
        r = self.enlist("-edit", "lazygit", "-url",
                        "https://github.com/NEW/lazygit")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, b'[+] Edited "lazygit": link\n', b""), r)
        entry = self.catalogue()["lazygit"]
        self.assertEqual((entry["Type"], entry["Method"]), ("Utility", "Git"))
        self.assertEqual(
            entry["Data"],
            "| Utility/Git | [lazygit](https://github.com/NEW/lazygit) | "
            "simple terminal UI for git commands: by hand | "
            "![](https://img.shields.io/github/stars/NEW/lazygit) | "
            "![](https://img.shields.io/github/languages/top/NEW/lazygit) |")
        others = self.catalogue()
        del others["lazygit"]
        before = json.loads(self.before)
        del before["lazygit"]
        self.assertEqual(others, before)

    def test_what_cannot_be_edited_is_refused_and_nothing_written(self):
        cases = [  # the arguments, standard error
            (["-edit", "bat", "-name", "tool"],
             b'enlist: "tool" already exists\n'),
            (["-edit", "nope", "-desc", "d"],
             b'enlist: no entry "nope" in data.json\n'),
            (["-edit", "Bat", "-name", "tool"],
             b'enlist: no entry "Bat" in data.json\n'),
            (["-edit", "bat", "-url", "http://github.com/%zz"],
             b'parse "http://github.com/%zz": invalid URL escape "%zz"\n'),
            (["-edit", "bat", "-name", "a](https://evil.example/)["],
             b'enlist: -name: the value holds a "]", which would change the '
             b"row's link\n"),
            (["-edit", "bat", "-desc", "x\\"],
             b'enlist: -desc: the value ends in a "\\", which would escape '
             b"the row's next character\n"),
        ]
        for args, stderr in cases:
            with self.subTest(args=args):
                self.assertRefused(self.enlist(*args), stderr,
                                   before=self.before)
        r = self.enlist("-edit", "bat", "-type", "Pager")
        self.assertRefused(r, b'enlist: type "Pager" is not in type.lst\n',
                           TYPE_OPENED, self.before)

    def test_an_edit_without_a_change_or_with_another_task_is_refused(self):
        cases = [
            (["-edit", "bat"],
             b"-edit needs a change: give -desc, -method, -name, -type or "
             b"-url\n"),
            (["-edit", "bat", "-isFirst", "-desc", "d"],
             b"-edit cannot be used with -isFirst\n"),
            (["-edit=bat", "-remove=bat"],
             b"-remove cannot be used with -edit\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertRefused(self.enlist(*args),
                                   message + harness.enlist_usage(),
                                   before=self.before)

    def test_a_row_written_by_hand_needs_the_link_and_the_description(self):
        hand = json.loads(self.before)
        hand["hand"] = {"Type": "Scanner", "Method": "XSS",
                        "Data": "| Scanner/XSS | [hand](https://x.org) | "
                                "by hand |"}
        hand["odd"] = ["not", "a", "record"]
        text = json.dumps(hand).encode()
        for name in ("hand", "odd"):
            for flags in (["-desc", "d"], ["-url", "https://x.org/h"],
                          ["-method", "M", "-name", "h2"]):
                with self.subTest(name=name, flags=flags):
                    self.write("data.json", text)
                    self.assertRefused(
                        self.enlist("-edit", name, *flags),
                        b'enlist: the row of "%s" cannot be read; give -url '
                        b"and -desc\n" % name.encode(), before=text)
        self.write("data.json", text)
        r = self.enlist("-edit", "hand", "-url", "https://x.org/h", "-desc",
                        "now read")
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        self.before = text
        self.assertEqual(self.read("data.json"), self.as_new_entry([[
            "-url", "https://x.org/h", "-name", "hand", "-desc", "now read",
            "-type", "Scanner", "-method", "XSS"]]))


class UnansweredPromptTest(EditTestCase):

    def test_an_answer_flag_and_the_end_of_input_at_each_prompt(self):
        cases = [  # the flags, the answers typed, the prompt that ends it
            (["-desc", "d"], b"", "name", "-name"),
            (["-name", "n"], b"", "description", "-desc"),
            (["-method", "M"], b"n\nd\n", "type", "-type"),
            (["-name", "n", "-desc", "d"], b"\n\n", "type", "-type"),
            (["-type", "Fuzzer"], b"n\nd\n", "method", "-method"),
            (["-name", "n", "-desc", "d", "-type", "Fuzzer"], b"", "method",
             "-method"),
        ]
        # A repository with its description given asks the type first (and
        # fetches nothing).
        r = self.enlist("-url", "https://github.com/sharkdp/bat", "-desc",
                        "A cat clone", stdin=b"")
        self.assertRefused(r, b"enlist: standard input ended at the type "
                              b"prompt; give -type\n",
                           b"Successfully Opened type.lst\n[0] Utility\n"
                           b"[1] Scanner\n[2] Fuzzer\n[+] What is type?\n")
        for flags, typed, prompt, option in cases:
            with self.subTest(flags=flags):
                r = self.enlist("-url", "https://example.org/t", *flags,
                                stdin=typed)
                self.assertEqual(r.returncode, 2, r)
                self.assertEqual(
                    r.stderr, b"enlist: standard input ended at the %s "
                              b"prompt; give %s\n"
                              % (prompt.encode(), option.encode()))
                self.assertFalse(self.exists("data.json"))

    def test_the_page_description_prompt_too(self):
        proxy = harness.serve(self, Proxy())
        r = self.enlist("-url", "http://github.com/owner/plain", "-type",
                        "Fuzzer", env={"HTTP_PROXY": proxy.url})
        self.assertRefused(r, b"enlist: standard input ended at the "
                              b"description prompt; give -desc\n",
                           TYPE_OPENED + b"[+] Don't have descriptions / "
                                         b"input description\n")

    def test_without_answer_flags_the_end_of_input_still_answers(self):
        r = self.enlist("-url", "https://example.org/t")
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        self.assertTrue(r.stdout.startswith((NAME_PROMPT + DESC_PROMPT)
                                            .encode()), r)
        entry = self.catalogue()[""]
        self.assertEqual((entry["Type"], entry["Method"]), ("Utility", ""))


def titled_page(title, status=200):
    def route(handler, query):
        handler.respond(status, enlist_fetch_test.page(
            "<title>%s</title>" % title))
    return route


enlist_fetch_test.ROUTES.update({
    "/o/two": titled_page("x: y: z"),
    "/o/three": titled_page("w: x: y: z"),
    "/junegunn/fzf": titled_page("GitHub - junegunn/fzf: :cherry_blossom: A "
                                 "command-line fuzzy finder"),
    "/o/ends": titled_page("GitHub - o/ends: "),
    "/o/broken": titled_page("Server Error: try later", 500),
    "/o/gone": titled_page("Gone: nothing here", 410),
})


class PageDescriptionTest(EditTestCase):

    def setUp(self):
        super().setUp()
        self.proxy = harness.serve(self, Proxy())

    def fetch(self, path, user_info=""):
        return self.enlist("-url", "http://%sgithub.com%s" % (user_info, path),
                           "-type", "Fuzzer", "-method", "M",
                           env={"HTTP_PROXY": self.proxy.url})

    def described(self, name):
        data = self.catalogue()[name]["Data"]
        return data.split(" | ")[2]

    def test_the_description_is_all_after_the_first_separator(self):
        cases = [
            ("/o/two", "two", "y: z"),
            ("/o/three", "three", "x: y: z"),
            ("/junegunn/fzf", "fzf",
             ":cherry_blossom: A command-line fuzzy finder"),
            ("/o/ends", "ends", ""),
        ]
        for path, name, description in cases:
            with self.subTest(path=path):
                r = self.fetch(path)
                self.assertEqual((r.returncode, r.stderr), (0, b""), r)
                self.assertNotIn(b"Don't have descriptions", r.stdout)
                self.assertEqual(self.described(name), description)

    def test_a_page_that_answers_an_error_is_read_after_a_line_about_it(self):
        cases = [  # the path, the name, standard error, the description
            ("/owner/nothing-here", "nothing-here", NOT_FOUND,
             "no such repository"),
            ("/o/broken", "broken",
             b"enlist: the page answered 500 Internal Server Error; check "
             b"the URL\n", "try later"),
            ("/o/gone", "gone", b"enlist: the page answered 410 Gone; check "
                                b"the URL\n", "nothing here"),
        ]
        for path, name, stderr, description in cases:
            with self.subTest(path=path):
                r = self.fetch(path, "u:s3cret@")
                self.assertEqual((r.returncode, r.stderr), (0, stderr), r)
                self.assertEqual(self.described(name), description)


class SpoofedRowTest(EditTestCase):

    def test_answers_that_would_change_the_rows_markdown_are_refused(self):
        bracket = ("the value holds a \"%s\", which would change the row's "
                   "link")
        backslash = ('the value ends in a "\\", which would escape the row\'s '
                     "next character")
        cases = [
            (["-name", "a](https://evil.example/)["], "-name: " + bracket % "]"),
            (["-name", "[a"], "-name: " + bracket % "["),
            (["-name", "a\\"], "-name: " + backslash),
            (["-desc", "merged \\"], "-desc: " + backslash),
            (["-desc", "see [it](https://evil.example/)"],
             '-desc: the value holds "](", which would make a link of its '
             "own"),
        ]
        for flags, message in cases:
            with self.subTest(flags=flags):
                r = self.enlist("-url", "https://example.org/t", *flags,
                                stdin=b"n\nd\n0\nM\n")
                self.assertRefused(r, b"enlist: " + message.encode() + b"\n")
        # Brackets in a description and a backslash inside a name stay.
        r = self.enlist("-url", "https://example.org/t", "-name", "a\\b",
                        "-desc", "[x] (y)", "-type", "Fuzzer", "-method",
                        "M\\")
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        self.assertIn("[a\\b](https://example.org/t) |  [x] (y)|",
                      self.catalogue()["a\\b"]["Data"])


if __name__ == "__main__":
    unittest.main()

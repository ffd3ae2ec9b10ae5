"""The built enlist with its answers given as options, removing entries,
naming the entry that a store replaced, printing its version, and the
answers and list files that it refuses."""

import json
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from enlist_cli_test import (  # noqa: E402
    DESC_PROMPT, METHOD_PROMPT, NAME_PROMPT, NEW_STORE, TYPE_PROMPT,
    manual_row, one_entry)
from enlist_fetch_test import Proxy  # noqa: E402

TYPES = "Recon\r\nScanner\nFuzzer\n"
MENU = "Successfully Opened type.lst\n[0] Recon\n[1] Scanner\n[2] Fuzzer\n"
TYPE_OPENED = "Successfully Opened type.lst\n"
OPENED = "Successfully Opened data.json\n"
URL = "https://example.org/t"
ALL = ["-url", URL, "-name", "n", "-desc", "d", "-type", "Scanner",
       "-method", "M"]
# No proxy answers here: a run that fetched would fail.
DEAD_PROXY = {"HTTP_PROXY": "http://127.0.0.1:9",
              "HTTPS_PROXY": "http://127.0.0.1:9"}


def stored(name="n", type_="Scanner", method="M", url=URL, desc="d"):
    """data.json after one manual entry was stored into nothing."""
    return one_entry(name, type_,
                     manual_row(type_, method, name, url, desc), method)


def repository_row(type_, method, name, url, desc, path):
    badges = "https://img.shields.io/github/"
    return ("| %s/%s | [%s](%s) | %s | ![](%sstars%s) | "
            "![](%slanguages/top%s) |" % (type_, method, name, url, desc,
                                          badges, path, badges, path))


def project_version():
    """The version that the top-level CMakeLists.txt names."""
    with open(os.path.join(harness.EXAMPLE_DIR, os.pardir,
                           "CMakeLists.txt")) as f:
        return re.search(r"project\(\S+ VERSION (\S+)", f.read()).group(1)


class FlagsTestCase(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.write("type.lst", TYPES)

    def enlist(self, *args, stdin=b"", env=None):
        return harness.run(harness.ENLIST, args, cwd=self.dir, stdin=stdin,
                           env=env)

    def enlist_closed(self, *args, env=None):
        return harness.run_stdin_closed(harness.ENLIST, args, cwd=self.dir,
                                        env=env)

    def assertDone(self, r, stdout, data_json, stderr=b""):
        self.assertEqual((r.returncode, r.stderr), (0, stderr), r)
        self.assertEqual(r.stdout, stdout.encode())
        self.assertEqual(self.read("data.json"), data_json)

    def assertRefused(self, r, stderr, stdout=b"", data_json=None):
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, stdout, stderr), r)
        if data_json is None:
            self.assertFalse(self.exists("data.json"))
        else:
            self.assertEqual(self.read("data.json"), data_json)


class AnswerFlagsTest(FlagsTestCase):

    def test_each_flag_answers_its_prompt_alone(self):
        echo = "Scanner\n"
        cases = [  # the flag, the answers to the other prompts, the dialogue
            (["-name", "n"], "d\n1\nM\n",
             DESC_PROMPT + MENU + TYPE_PROMPT + echo + METHOD_PROMPT),
            (["--desc=d"], "n\n1\nM\n",
             NAME_PROMPT + MENU + TYPE_PROMPT + echo + METHOD_PROMPT),
            (["-type=Scanner"], "n\nd\nM\n",
             TYPE_OPENED + NAME_PROMPT + DESC_PROMPT + METHOD_PROMPT),
            (["--method", "M"], "n\nd\n1\n",
             NAME_PROMPT + DESC_PROMPT + MENU + TYPE_PROMPT + echo),
        ]
        for flag, answers, dialogue in cases:
            with self.subTest(flag=flag):
                if self.exists("data.json"):
                    os.remove(self.path("data.json"))
                r = self.enlist("-url", URL, *flag, stdin=answers.encode())
                self.assertDone(r, dialogue + NEW_STORE, stored())

    def test_every_answer_given_reads_nothing(self):
        r = self.enlist_closed(*ALL)
        self.assertDone(r, TYPE_OPENED + NEW_STORE, stored())
        r = self.enlist_closed(*ALL, "-isFirst")
        self.assertEqual(r.returncode, 0, r)
        self.assertTrue(r.stdout.startswith((TYPE_OPENED + OPENED).encode()))
        self.assertTrue(r.stdout.endswith(b":----------: |\n"), r)
        self.assertEqual(self.read("data.json"), stored())

    def test_a_closed_standard_input_stores_nothing(self):
        r = self.enlist_closed("-url", URL, "-type", "Scanner")
        self.assertRefused(r, b"enlist: standard input ended at the name "
                              b"prompt; give -name\n",
                           (TYPE_OPENED + NAME_PROMPT).encode())
        # type.lst, whose menu ends at a line too long, takes the number of
        # the closed input: what is left of it must not answer the prompts.
        self.write("type.lst", "Recon\n" + "x" * 5000 + "\n7 injected\n")
        r = self.enlist_closed("-url", URL, "-name", "n", "-desc", "d")
        self.assertRefused(r, b"enlist: standard input ended at the type "
                              b"prompt; give -type\n",
                           ("Successfully Opened type.lst\n[0] Recon\n" +
                            TYPE_PROMPT).encode())

    def test_an_escaped_bar_is_kept(self):
        r = self.enlist_closed("-url", URL, "-name", "a\\|b", "-desc",
                               "x \\| y", "-type", "Scanner", "-method", "M")
        self.assertDone(r, TYPE_OPENED + NEW_STORE,
                        stored(name="a\\|b", desc="x \\| y"))

    def test_a_type_that_the_list_lacks_is_refused(self):
        cases = [("scanner", TYPE_OPENED), ("Scanner ", TYPE_OPENED),
                 ("Recon\r", None), ("Fuzz", TYPE_OPENED)]
        for type_, stdout in cases:
            with self.subTest(type_=type_):
                r = self.enlist_closed("-url", URL, "-type", type_)
                if stdout is None:  # a line end is no value at all
                    self.assertRefused(r, b"enlist: -type: the value holds a "
                                          b"line end, which would end the "
                                          b"row\n")
                    continue
                self.assertRefused(
                    r, b'enlist: type "%s" is not in type.lst\n'
                       % type_.encode(), stdout.encode())
        os.remove(self.path("type.lst"))
        r = self.enlist_closed(*ALL)
        self.assertRefused(r, b'enlist: type "Scanner" is not in type.lst\n',
                           b"open type.lst: no such file or directory\n")

    def test_values_that_would_cut_the_row_are_refused(self):
        old = b'{"a": {"Type": "x", "Data": "y", "Method": "z"}}'
        line_end = "the value holds a line end, which would end the row"
        bar = ('the value holds a "|", which would end its cell; write it '
               '\\|')
        cases = [
            (["-desc="], "-desc: the value is empty"),
            (["-name", ""], "-name: the value is empty"),
            (["-name", "a\nb"], "-name: " + line_end),
            (["-method", "XSS\r"], "-method: " + line_end),
            (["-desc", "a | b"], "-desc: " + bar),
            (["-type", "|"], "-type: " + bar),
            (["-desc", "\\||"], "-desc: " + bar),
        ]
        self.write("data.json", old)
        for flags, message in cases:
            with self.subTest(flags=flags):
                r = self.enlist("-url", URL, *flags, stdin=b"n\nd\n1\nM\n")
                self.assertRefused(r, b"enlist: " + message.encode() + b"\n",
                                   data_json=old)

    def test_a_repository_entry_added_offline(self):
        url = "https://github.com/ffuf/ffuf/tree/main"
        r = self.enlist_closed("-url", url, "-desc", "Fast web fuzzer",
                               "-type", "Fuzzer", "-method", "Dir",
                               env=DEAD_PROXY)
        row = repository_row("Fuzzer", "Dir", "ffuf", url, "Fast web fuzzer",
                             "/ffuf/ffuf/tree/main")
        self.assertDone(r, TYPE_OPENED + NEW_STORE,
                        one_entry("ffuf", "Fuzzer", row, "Dir"))

    def test_a_repository_keeps_the_name_given(self):
        proxy = harness.serve(self, Proxy())
        url = "http://github.com/owner/titled"
        r = self.enlist_closed("-url", url, "-name", "kept", "-type", "Recon",
                               "-method", "M", env={"HTTP_PROXY": proxy.url})
        row = repository_row("Recon", "M", "kept", url,
                             "A tool for x & y: more", "/owner/titled")
        self.assertDone(r, TYPE_OPENED + NEW_STORE,
                        one_entry("kept", "Recon", row, "M"))
        self.assertEqual([t for _, t, _ in proxy.requests], [url])


class RemovalTest(FlagsTestCase):

    def store(self, name, url=URL):
        r = self.enlist_closed("-url", url, "-name", name, "-desc", "d",
                               "-type", "Scanner", "-method", "M")
        self.assertEqual(r.returncode, 0, r)

    def test_removes_the_entry_and_at_last_leaves_an_empty_catalogue(self):
        for name in ("a", "b \"q\""):
            self.store(name)
        want = json.loads(self.read("data.json"))
        r = harness.run(harness.ENLIST, ["-remove", "a"], cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, b'[+] Removed "a"\n', b""))
        del want["a"]
        self.assertEqual(json.loads(self.read("data.json")), want)
        r = harness.run_stdin_closed(harness.ENLIST, ["--remove=b \"q\""],
                                     cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, b'[+] Removed "b \\"q\\""\n', b""))
        self.assertEqual(self.read("data.json"), b"{}")
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])

    def test_a_missing_entry_leaves_the_file_as_it_is(self):
        r = self.enlist("-remove", "a")
        self.assertRefused(r, b'enlist: no entry "a" in data.json\n')
        self.store("a")
        before = self.read("data.json")
        for name, shown in (("A", b'"A"'), ("a\t", b'"a\\t"'), ("", b'""')):
            with self.subTest(name=name):
                r = self.enlist("-remove", name)
                self.assertRefused(
                    r, b"enlist: no entry " + shown + b" in data.json\n",
                    data_json=before)

    def test_a_refused_catalogue_is_refused_as_a_store_refuses_it(self):
        for text in (b"[1]", b'{"a": 1,', b"\xef\xbb\xbf{}"):
            with self.subTest(text=text):
                self.write("data.json", text)
                store = self.enlist_closed(*ALL)
                r = self.enlist("-remove", "a")
                self.assertRegex(r.stderr, rb"^enlist: data\.json")
                self.assertRefused(r, store.stderr, data_json=text)

    def test_remove_with_other_options_is_a_command_line_error(self):
        cases = [(["-remove", "a", "-url", URL], "-url"),
                 (["-name=a", "-remove=a"], "-name"),
                 (["-remove=a", "-method", "M", "-desc", "d"], "-desc"),
                 (["-isFirst", "-remove=a"], "-isFirst")]
        self.store("a")
        before = self.read("data.json")
        for args, other in cases:
            with self.subTest(args=args):
                r = self.enlist(*args)
                self.assertRefused(
                    r, b"-remove cannot be used with " + other.encode() +
                    b"\n" + harness.enlist_usage(), data_json=before)

    def test_a_removal_racing_twenty_stores_loses_no_entry(self):
        for name in ("gone", "kept"):
            self.store(name)
        procs = []
        for i in range(20):
            if i == 10:
                removal = harness.start(harness.ENLIST, ["-remove", "gone"],
                                        cwd=self.dir)
            procs.append(harness.start(
                harness.ENLIST,
                ["-url", "https://example.org/t%d" % i, "-name", "t%02d" % i,
                 "-desc", "d", "-type", "Recon", "-method", "M"],
                cwd=self.dir))
        for proc in procs:
            r = harness.finish(proc)
            self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        r = harness.finish(removal)
        self.assertEqual((r.returncode, r.stdout),
                         (0, b'[+] Removed "gone"\n'))
        catalogue = json.loads(self.read("data.json"))
        self.assertEqual(sorted(catalogue),
                         ["kept"] + ["t%02d" % i for i in range(20)])
        self.assertEqual(self.listdir(), ["data.json", "type.lst"])


class ReplacedEntryTest(FlagsTestCase):

    def test_a_replaced_link_is_named(self):
        hand = ('{"tool": {"Type": "Recon", "Method": "M", "Data": "| '
                'Recon/M  | [tool](https://u:S3CRET@example.org/old) |  x"}}')
        cases = [  # the URL stored, what standard error says
            ("https://example.org/new",
             b'enlist: replaced "tool", which linked '
             b"https://u:***@example.org/old\n"),
            ("https://example.org/new", b""),
            ("HTTPS://Example.org:443/new/#top", b""),
            ("https://example.org/new?v=2",
             b'enlist: replaced "tool", which linked '
             b"HTTPS://Example.org:443/new/#top\n"),
        ]
        self.write("data.json", hand)
        for url, stderr in cases:
            with self.subTest(url=url):
                r = self.enlist_closed("-url", url, "-name", "tool", "-desc",
                                       "d", "-type", "Scanner", "-method",
                                       "M")
                self.assertEqual((r.returncode, r.stderr), (0, stderr), r)
                self.assertEqual(r.stdout, (TYPE_OPENED + OPENED).encode())
                data = json.loads(self.read("data.json"))["tool"]["Data"]
                self.assertIn("](%s)" % url, data)

    def test_a_typed_name_that_replaces_another_tool_is_named(self):
        self.write("data.json", stored(name="tool"))
        r = self.enlist("-url", "https://example.org/other",
                        stdin=b"tool\nd\n1\nM\n")
        self.assertEqual((r.returncode, r.stderr),
                         (0, b'enlist: replaced "tool", which linked '
                             b"https://example.org/t\n"), r)
        self.assertTrue(r.stdout.endswith(OPENED.encode()), r)


class VersionAndMendsTest(FlagsTestCase):

    def test_version(self):
        want = ("enlist %s\n" % project_version()).encode()
        self.assertEqual(want, b"enlist 1.3.0\n")
        os.remove(self.path("type.lst"))
        for args in (["-version"], ["--version"], ["-url=u", "-version", "x"]):
            with self.subTest(args=args):
                r = self.enlist_closed(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, want, b""))
                self.assertEqual(self.listdir(), [])

    def test_an_endless_answer_is_refused(self):
        proc = harness.start(harness.ENLIST, ["-url", URL], cwd=self.dir)
        fed = [0]
        chunk = b"y" * (1 << 20)

        def feed():
            deadline = time.monotonic() + harness.TIMEOUT
            try:
                # Far more than the limit, far less than all memory.
                while fed[0] < (256 << 20) and time.monotonic() < deadline:
                    proc.stdin.write(chunk)
                    fed[0] += len(chunk)
            except (BrokenPipeError, ValueError):
                pass

        feeder = threading.Thread(target=feed, daemon=True)
        feeder.start()
        try:
            proc.wait(timeout=harness.TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
        feeder.join(harness.TIMEOUT)
        out, err = proc.stdout.read(), proc.stderr.read()
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            try:
                stream.close()
            except BrokenPipeError:
                pass
        self.assertEqual((proc.returncode, out, err),
                         (2, NAME_PROMPT.encode(),
                          b"enlist: answer too long\n"))
        self.assertLess(fed[0], 64 << 20)
        self.assertFalse(self.exists("data.json"))

    def test_a_type_list_that_is_a_directory_cannot_be_opened(self):
        os.remove(self.path("type.lst"))
        os.mkdir(self.path("type.lst"))
        r = self.enlist("-url", URL, stdin=b"n\nd\n1\nM\n")
        self.assertDone(r, NAME_PROMPT + DESC_PROMPT +
                        "open type.lst: not a regular file\n" + TYPE_PROMPT +
                        "\n" + METHOD_PROMPT + NEW_STORE,
                        stored(type_=""))
        os.remove(self.path("data.json"))
        r = self.enlist_closed(*ALL)
        self.assertRefused(r, b'enlist: type "Scanner" is not in type.lst\n',
                           b"open type.lst: not a regular file\n")


if __name__ == "__main__":
    unittest.main()

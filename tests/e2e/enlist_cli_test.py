"""The built enlist run in scratch directories with piped answers: the command
line, the manual dialogue, the type menu and what lands in data.json."""

import os
import unittest

import harness

NAME_PROMPT = "[+] What is name?\n"
DESC_PROMPT = "[+] Input Description?\n"
TYPE_PROMPT = "What is type?\n"
METHOD_PROMPT = "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
NEW_STORE = "open data.json: no such file or directory\n"
HEADER = ("| Type | Name | Description | Popularity | Language |\n"
          "| ---------- | :---------- | :----------: | :----------: |"
          " :----------: |\n")
BADGE = ("|![](https://img.shields.io/static/v1?label=&message="
         "it's%20not%20github&color=gray)")
TYPES = "Recon\nScanner\nFuzzer\n"
MENU = "Successfully Opened type.lst\n[0] Recon\n[1] Scanner\n[2] Fuzzer\n"


usage = harness.enlist_usage


def manual_row(type_, method, name, url, desc):
    return "| %s/%s  | [%s](%s) |  %s%s%s" % (type_, method, name, url,
                                             desc, BADGE, BADGE)


def json_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ch in "<>&":
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def one_entry(name, type_, data, method):
    """The text of a data.json that holds just the entry stored."""
    return ("{\n %s: {\n  \"Type\": %s,\n  \"Data\": %s,\n  \"Method\": %s\n"
            " }\n}" % (json_string(name), json_string(type_),
                       json_string(data), json_string(method))).encode()


def manual_out(menu=MENU, echo="", store=NEW_STORE, first=False):
    return (NAME_PROMPT + DESC_PROMPT + menu + TYPE_PROMPT + echo + "\n" +
            METHOD_PROMPT + store + (HEADER if first else "")).encode()


class CommandLineTest(harness.ScratchTestCase):

    def run_enlist(self, *args, stdin=b"n\nd\n0\nm\n", **kw):
        return harness.run(harness.ENLIST, args, cwd=self.dir, stdin=stdin,
                           **kw)

    def test_no_option_prints_usage_and_exits_0(self):
        for args in ([], ["https://example.org/x"], ["--", "-url", "u"],
                     ["-", "-isFirst"]):
            with self.subTest(args=args):
                r = self.run_enlist(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, b"", usage()))
                self.assertEqual(self.listdir(), [])

    def test_usage_names_the_program_as_invoked(self):
        r = self.run_enlist(argv0="./tools/enlist")
        self.assertEqual((r.returncode, r.stderr),
                         (0, usage("./tools/enlist")))

    def test_help_prints_usage_alone_and_exits_2(self):
        for flag in ("-h", "--h", "-help", "--help", "-help=x"):
            with self.subTest(flag=flag):
                r = self.run_enlist("-url=u", flag)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", usage()))

    def test_errors_print_message_and_usage_and_exit_2(self):
        cases = [
            (["-x"], "flag provided but not defined: -x"),
            (["--Url=https://a"], "flag provided but not defined: -Url"),
            (["-isFirst", "-url"], "flag needs an argument: -url"),
            (["-isFirst=yes"],
             'invalid boolean value "yes" for -isFirst: parse error'),
            (["-isFirst=a\"\\\x01"],
             'invalid boolean value "a\\"\\\\\\x01" for -isFirst:'
             ' parse error'),
            (["---url", "u"], "bad flag syntax: ---url"),
            (["-=u"], "bad flag syntax: -=u"),
            (["--=u"], "bad flag syntax: --=u"),
        ]
        self.write("type.lst", TYPES)
        for args, message in cases:
            with self.subTest(args=args):
                r = self.run_enlist(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", message.encode() + b"\n" + usage()))
                self.assertFalse(self.exists("data.json"))

    def test_not_a_url_aborts_before_any_prompt(self):
        self.write("type.lst", TYPES)
        r = self.run_enlist("-url", "http://example.org/%zz")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"")
        self.assertTrue(r.stderr.startswith(b'parse "http://example.org/%zz": '),
                        r.stderr)
        self.assertFalse(self.exists("data.json"))


class ManualDialogueTest(harness.ScratchTestCase):

    def enlist(self, args, answers):
        return harness.run(harness.ENLIST, args, cwd=self.dir,
                           stdin=answers.encode())

    def assertRun(self, r, stdout, data_json):
        self.assertEqual((r.returncode, r.stderr), (0, b""), r)
        self.assertEqual(r.stdout, stdout)
        self.assertEqual(self.read("data.json"), data_json)

    def test_is_first_prints_header_lines_last(self):
        self.write("type.lst", TYPES)
        r = self.enlist(["-url", "https://example.org/tool", "-isFirst"],
                        "tool\nA scanner\n1\nXSS\n")
        self.assertRun(r, manual_out(echo="Scanner", first=True), (
            b'{\n "tool": {\n  "Type": "Scanner",\n  "Data": "| Scanner/XSS'
            b'  | [tool](https://example.org/tool) |  A scanner|![](https://'
            b'img.shields.io/static/v1?label=\\u0026message=it\'s%20not'
            b'%20github\\u0026color=gray)|![](https://img.shields.io/static/'
            b'v1?label=\\u0026message=it\'s%20not%20github\\u0026color=gray)'
            b'",\n'
            b'  "Method": "XSS"\n }\n}'))

    def test_replacing_an_entry_keeps_the_others(self):
        self.write("type.lst", TYPES)
        self.write("data.json", '{"b": {"Type": "x", "Data": "y", '
                                '"Method": "z"}, "tool": 5}')
        r = self.enlist(["-url=u"], "tool\nd\n2\nM\n")
        self.assertEqual(r.returncode, 0, r)
        self.assertEqual(r.stdout, manual_out(
            echo="Fuzzer", store="Successfully Opened data.json\n"))
        row = json_string(manual_row("Fuzzer", "M", "tool", "u", "d"))
        self.assertEqual(self.read("data.json").decode(), (
            '{\n "b": {\n  "Data": "y",\n  "Method": "z",\n  "Type": "x"\n },'
            '\n "tool": {\n  "Type": "Fuzzer",\n  "Data": %s,\n'
            '  "Method": "M"\n }\n}' % row))

    def test_false_word_ends_the_options(self):
        self.write("type.lst", TYPES)
        r = self.enlist(["-isFirst", "false", "-url", "https://example.org"],
                        "n\nd\n0\nm\n")
        self.assertRun(r, manual_out(echo="Recon", first=True),
                       one_entry("n", "Recon",
                                 manual_row("Recon", "m", "n", "", "d"), "m"))

    def test_missing_type_list(self):
        r = self.enlist(["-url="], "n\nd\n1\nm\n")
        self.assertRun(
            r, manual_out(menu="open type.lst: no such file or directory\n"),
            one_entry("n", "", manual_row("", "m", "n", "", "d"), "m"))

    def test_type_numbers(self):
        self.write("type.lst", "t0\nt1\n\nt3\nt4\nt5\nt6\nt7\nt8\n")
        menu = ("Successfully Opened type.lst\n[0] t0\n[1] t1\n[2] \n[3] t3\n"
                "[4] t4\n[5] t5\n[6] t6\n[7] t7\n[8] t8\n")
        cases = [  # answer after the description, type, method
            ("1\nM\n", "t1", "M"),
            ("\n\n   3\nM\n", "t3", "M"),
            ("0x3\nM\n", "t3", "M"),
            ("0b11\nM\n", "t3", "M"),
            ("0o3\nM\n", "t3", "M"),
            ("03\nM\n", "t3", "M"),
            ("010\nM\n", "t8", "M"),
            ("08\nM\n", "t0", ""),
            ("abc\nM\n", "t0", "bc"),
            ("3 XSS\nM\n", "t3", "XSS"),
            ("3 \nM\n", "t3", ""),
            ("2\nM\n", "", "M"),
            ("9\nM\n", "", "M"),
            ("-1\nM\n", "", "M"),
            ("99999999999999999999\nM\n", "t0", "M"),
        ]
        for answer, type_, method in cases:
            with self.subTest(answer=answer):
                if self.exists("data.json"):
                    os.remove(self.path("data.json"))
                r = self.enlist(["-url=u"], "n\nd\n" + answer)
                self.assertRun(r, manual_out(menu=menu, echo=type_),
                               one_entry("n", type_,
                                         manual_row(type_, method, "n",
                                                    "u", "d"), method))

    def test_end_of_input_at_each_prompt(self):
        self.write("type.lst", TYPES)
        cases = [  # answers, name, description, type, method
            ("", "", "", "Recon", ""),
            ("tool", "tool", "", "Recon", ""),
            ("tool\r\ndesc", "tool", "desc", "Recon", ""),
            ("tool\ndesc\n", "tool", "desc", "Recon", ""),
            ("tool\ndesc\n2", "tool", "desc", "Fuzzer", ""),
            ("tool\ndesc\n2\nXS", "tool", "desc", "Fuzzer", "XS"),
        ]
        for answers, name, desc, type_, method in cases:
            with self.subTest(answers=answers):
                if self.exists("data.json"):
                    os.remove(self.path("data.json"))
                r = self.enlist(["-url=u"], answers)
                self.assertRun(r, manual_out(echo=type_),
                               one_entry(name, type_,
                                         manual_row(type_, method, name,
                                                    "u", desc), method))

    def test_crlf_answers_lose_their_line_ends_but_keep_blanks(self):
        self.write("type.lst", "a\r\nb\r\n")
        r = self.enlist(["-url=u"], " my tool \r\n a|b \r\n1\r\n XSS\r\r\n")
        self.assertRun(
            r, manual_out(menu="Successfully Opened type.lst\n[0] a\n[1] b\n",
                          echo="b"),
            one_entry(" my tool ", "b",
                      manual_row("b", " XSS", " my tool ", "u", " a|b "),
                      " XSS"))

    def test_user_info_never_reaches_the_catalogue(self):
        self.write("type.lst", TYPES)
        r = self.enlist(["-url", "https://user:tok@example.org/x?a=1"],
                        "n\nd\n0\nm\n")
        self.assertRun(r, manual_out(echo="Recon"), one_entry(
            "n", "Recon",
            manual_row("Recon", "m", "n", "https://example.org/x?a=1", "d"),
            "m"))
        self.assertNotIn(b"tok", self.read("data.json"))

    def test_refused_catalogue_asks_nothing(self):
        self.write("type.lst", TYPES)
        for text in (b"[1]", b"{\"a\": ", b"null"):
            with self.subTest(text=text):
                self.write("data.json", text)
                r = self.enlist(["-url=u"], "n\nd\n0\nm\n")
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertRegex(r.stderr, rb"^enlist: data\.json:(\d+:\d+:)? .+\n$")
                self.assertEqual(self.read("data.json"), text)


class OutOfMemoryTest(harness.ScratchTestCase):
    """Memory that runs out where no file's read catches it: the run ends
    with a message naming what grew and status 2, not with an abort."""

    ARGS = ["-url=u", "-name", "n", "-desc", "d", "-method", "m"]

    def enlist(self, space):
        return harness.run_limited(space, harness.ENLIST, self.ARGS,
                                   cwd=self.dir, stdin=b"0\n")

    @unittest.skipUnless(harness.ADDRESS_SPACE_LIMITED, harness.NOT_LIMITED)
    def test_a_type_list_whose_menu_the_memory_cannot_hold(self):
        self.write("type.lst", "a\n")

        def stores(space):
            stored = self.enlist(space).returncode == 0
            if self.exists("data.json"):
                os.remove(self.path("data.json"))
            return stored

        space = harness.least_space(stores)
        # Four million menu lines take far more than the room given.
        self.write("type.lst", b"a\n" * 4000000)
        result = self.enlist(space + 64 * harness.MIB)
        self.assertEqual((result.returncode, result.stderr),
                         (2, b"enlist: type.lst: too large for memory\n"))
        # What was shown before is out, and nothing is stored.
        self.assertTrue(result.stdout.startswith(
            b"Successfully Opened type.lst\n[0] a\n[1] a\n"), result)
        self.assertEqual(self.listdir(), ["type.lst"])


if __name__ == "__main__":
    unittest.main()

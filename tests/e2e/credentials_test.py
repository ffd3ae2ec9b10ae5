"""End-to-end tests that no output of enlist and vet shows a password, for
values that do not parse as well as for those that do: a URL given to
enlist, the command line of both, each proxy variable they read, and a link
in vet's text and JSON reports. Every secret below holds "CRET", which no
message holds otherwise, so that even a piece of one is caught. Nothing
leaves the machine: the values that do not parse are never requested, and
the one link that goes to a proxy is on 0.0.0.0, which a proxy variable
covers (it is no loopback name) and which would be this host if it were
reached."""

import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import vet_links_test  # noqa: E402
import vet_test  # noqa: E402

SECRET = b"CRET"

# Values meant as a URL that do not parse: a blank or a tab before them, a
# malformed scheme, no scheme; with a password, a "/" in a password, and a
# token as the user name. Each with its redacted form.
MALFORMED = [
    (" https://u:S3CRET@github.com/o/r", " https://u:***@github.com/o/r"),
    ("\thttps://u:S3CRET@github.com/o/r", "\thttps://u:***@github.com/o/r"),
    ("h_s://u:S3CRET@github.com/o/r", "h_s://u:***@github.com/o/r"),
    ("1https://u:S3CRET@github.com/o/r", "1https://u:***@github.com/o/r"),
    (" u:S3CRET@github.com/o/r", " u:***@github.com/o/r"),
    ("h_s://u:S3/CRET@github.com/o/r", "h_s://u:***@github.com/o/r"),
    (" https://ghp_S3CRET@github.com/o/r", " https://***@github.com/o/r"),
]

# Proxy values that do not parse, and their redacted forms.
PROXIES = [
    (" http://pu:PXSECRET@127.0.0.1:9", " http://pu:***@127.0.0.1:9"),
    ("\thttp://pu:PXSECRET@127.0.0.1:9", "\thttp://pu:***@127.0.0.1:9"),
    ("h_s://pu:PXSECRET@127.0.0.1:9", "h_s://pu:***@127.0.0.1:9"),
    (" pu:PXSECRET@127.0.0.1:9", " pu:***@127.0.0.1:9"),
]

# Each proxy variable the programs read, with the scheme that reads it.
PROXY_VARIABLES = [
    ("HTTP_PROXY", "http"),
    ("http_proxy", "http"),
    ("HTTPS_PROXY", "https"),
    ("https_proxy", "https"),
    ("HTTP_PROXY", "https"),  # for https too, without HTTPS_PROXY
]


def quoted(text):
    """`text` as a message quotes it (a tab escaped), in bytes."""
    return text.replace("\t", "\\t").encode()


class CredentialsTestCase(vet_test.VetTestCase):

    def assert_hidden(self, result, shown):
        """No output of `result` holds a secret, and its standard error
        shows the value as `shown` (bytes)."""
        self.assertNotIn(SECRET, result.stdout, result)
        self.assertNotIn(SECRET, result.stderr, result)
        self.assertIn(shown, result.stderr, result)

    def enlist(self, args, env=None):
        """Runs enlist in a copy of the example list with no answers; the
        catalogue must stay as it was."""
        if not self.exists("data.json"):
            shutil.copytree(harness.EXAMPLE_DIR, self.dir, dirs_exist_ok=True)
        before = self.read("data.json")
        result = harness.run(harness.ENLIST, args, cwd=self.dir, env=env)
        self.assertEqual(self.read("data.json"), before, result)
        return result


class EnlistTest(CredentialsTestCase):

    def test_url_that_does_not_parse(self):
        for value, shown in MALFORMED:
            for args in (["-url", value], ["-url=" + value]):
                with self.subTest(args=args):
                    result = self.enlist(args)
                    self.assertEqual(result.returncode, 2, result)
                    self.assert_hidden(result, b'parse "%s": ' % quoted(shown))

    def test_command_line(self):
        cases = [
            (["-u:S3CRET@github.com/o/r"],
             b"flag provided but not defined: -u:***@github.com/o/r\n"),
            (["--https://u:S3CRET@github.com/o/r"],
             b"flag provided but not defined: -https://u:***@github.com/o/r"),
            (["-isFirst= https://u:S3CRET@h/"],
             b'invalid boolean value " https://u:***@h/" for -isFirst'),
            (["---url=h_s://u:S3CRET@h/"],
             b"bad flag syntax: ---url=h_s://u:***@h/\n"),
        ]
        for args, shown in cases:
            with self.subTest(args=args):
                result = self.enlist(args)
                self.assertEqual(result.returncode, 2, result)
                self.assert_hidden(result, shown)

    def test_each_proxy_variable(self):
        for variable, scheme in PROXY_VARIABLES:
            for value, shown in PROXIES:
                with self.subTest(variable=variable, scheme=scheme,
                                  value=value):
                    result = self.enlist(
                        ["-url", scheme + "://github.com/o/r"],
                        env={variable: value})
                    self.assertEqual(result.returncode, 2, result)
                    self.assert_hidden(
                        result,
                        b'invalid proxy address "%s": ' % quoted(shown))


class VetTest(CredentialsTestCase):

    # Without the link test's server: no link here is requested.
    write_linked_list = vet_links_test.LinksTestCase.write_linked_list

    def vet_both(self, *args, env=None):
        """The text and the JSON report of one list, each checked to hold
        no secret; returns both results, the JSON one's parsed report."""
        text = harness.run(vet_test.VET, list(args), cwd=self.dir, env=env)
        data = harness.run(vet_test.VET, ["-json"] + list(args), cwd=self.dir,
                           env=env)
        for result in (text, data):
            self.assertNotIn(SECRET, result.stdout, result)
            self.assertNotIn(SECRET, result.stderr, result)
        return text, data, json.loads(data.stdout)

    def test_links_that_do_not_parse(self):
        links = [("h", "h_s://u:SECRET@127.0.0.1:9/")]
        links += [("m%d" % i, value.replace("github.com", "127.0.0.1:9"))
                  for i, (value, _) in enumerate(MALFORMED)]
        # Linked twice, for the duplicate rule.
        links.append(("twice", "h_s://u:SECRET@127.0.0.1:9/"))
        # One that parses as a scheme "u" and a path.
        links.append(("scheme", "u:S3CRET@127.0.0.1:9/"))
        self.write_linked_list(links)
        text, data, report = self.vet_both("-links", "-timeout", "5")
        self.assertEqual((text.returncode, data.returncode), (1, 1))
        self.assertIn(b'"h": link: not an absolute http or https URL: '
                      b'h_s://u:***@127.0.0.1:9/\n', text.stdout)
        urls = {(p["entry"], p["rule"]): p["url"] for p in report["problems"]}
        self.assertEqual(urls[("h", "link")], "h_s://u:***@127.0.0.1:9/")
        self.assertEqual(urls[("h", "duplicate")], "h_s://u:***@127.0.0.1:9/")
        self.assertEqual(urls[("scheme", "link")], "u:***@127.0.0.1:9/")
        # A report shows a link's control characters percent-encoded.
        for i, (_, shown) in enumerate(MALFORMED):
            self.assertEqual(urls[("m%d" % i, "link")],
                             shown.replace("github.com", "127.0.0.1:9")
                             .replace("\t", "%09"))

    def test_each_proxy_variable(self):
        for variable, scheme in PROXY_VARIABLES:
            self.write_linked_list([("tool", scheme + "://0.0.0.0:9/")])
            for value, shown in PROXIES:
                with self.subTest(variable=variable, scheme=scheme,
                                  value=value):
                    text, _, report = self.vet_both(
                        "-links", "-timeout", "5", env={variable: value})
                    self.assertIn(
                        b'"tool": link: dead: invalid proxy address "%s": '
                        % quoted(shown), text.stdout)
                    self.assertEqual(
                        [p["rule"] for p in report["problems"]], ["link"])

    def test_command_line(self):
        cases = [
            (["-jobs= https://u:S3CRET@h/"],
             b'invalid value " https://u:***@h/" for -jobs'),
            (["-json=u:S3CRET@h"], b'invalid value "u:***@h" for -json'),
            (["---x=h_s://u:S3CRET@h/"],
             b"bad flag syntax: ---x=h_s://u:***@h/\n"),
            (["-u:S3CRET@h/"], b"flag provided but not defined: -u:***@h/\n"),
            ([".", "https://u:S3CRET@h/"],
             b'after the list directory: "https://u:***@h/"\n'),
            (["https://u:S3CRET@h/"], b"vet: https://u:***@h/: "),
        ]
        for args, shown in cases:
            with self.subTest(args=args):
                result = harness.run(vet_test.VET, args, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result)
                self.assert_hidden(result, shown)


if __name__ == "__main__":
    unittest.main()

"""A data.json that is no catalogue: enlist and tabulate name the same place
and the same fault in the same words, each after its own prefix, and leave
every file as it was."""

import unittest

import harness

TYPES = "Recon\nScanner\n"
RECORD = ' "a": {\n  "Type": "T",\n  "Data": "r",\n  "Method": "m"\n }'


def named(name):
    return RECORD.replace('"a"', '"%s"' % name)


CONFLICT = b": a merge conflict marker: resolve the conflict first"

# data.json text, the message that both programs print after their prefix.
CASES = [
    # Two branches that each added an entry, merged without a resolution.
    ("merge conflict", "{\n" + RECORD + ",\n<<<<<<< HEAD\n" + named("b") +
     "\n=======\n" + named("c") + "\n>>>>>>> topic\n}\n",
     b"data.json:7:1" + CONFLICT),
    ("conflict separator left", "{\n" + RECORD + ",\n" + named("b") +
     "\n=======\n}", b"data.json:12:1" + CONFLICT),
    ("conflict end left", "{\n" + RECORD + "\n}\n>>>>>>> 0123abc\n",
     b"data.json:8:1" + CONFLICT),
    ("trailing comma in the writer's layout", "{\n" + RECORD + ",\n}",
     b'data.json:7:1: expected a member name after ","'),
    ("missing colon", '{\n "a" {}\n}',
     b'data.json:2:6: expected ":" after a member name'),
    ("cut short", "{\n" + RECORD, b"data.json:6:3: unexpected end of the text"),
    ("unclosed string", '{\n "a": "row',
     b"data.json:2:11: unterminated string"),
    ("CR LF lines, a multi-byte name", '{\r\n "a": 1,\r\n "\u00e9" 2}',
     b'data.json:3:7: expected ":" after a member name'),
    ("nested past the limit", '{"a": ' + "[" * 1000 + "]" * 1000 + "}",
     b"data.json:1:1006: nested deeper than 1000 levels"),
    ("text after the value", "{}\n{}", b"data.json:2:1: unexpected text after "
     b"the top-level value"),
    ("byte-order mark", "\ufeff{}",
     b"data.json:1:1: a byte-order mark is not allowed"),
    ("not an object", "[1]", b"data.json: the top level is not an object"),
]


class BrokenCatalogueTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.write("type.lst", TYPES)
        self.write("template/head.md", "# Tools\n")
        self.write("template/foot.md", "\n")
        self.write("README.md", b"published before\n")

    def test_both_programs_tell_the_same_fault(self):
        for name, text, message in CASES:
            with self.subTest(name):
                self.write("data.json", text)
                before = self.read("data.json")
                enlist = harness.run(harness.ENLIST, ["-url=u"], cwd=self.dir,
                                     stdin=b"n\nd\n0\nm\n")
                self.assertEqual((enlist.returncode, enlist.stderr),
                                 (2, b"enlist: " + message + b"\n"))
                self.assertEqual(enlist.stdout, b"")
                tabulate = harness.run(harness.TABULATE, cwd=self.dir)
                self.assertEqual((tabulate.returncode, tabulate.stderr),
                                 (1, b"tabulate: " + message + b"\n"
                                  b"tabulate: README.md not written\n"))
                self.assertEqual(self.read("data.json"), before)
                self.assertEqual(self.read("README.md"),
                                 b"published before\n")


if __name__ == "__main__":
    unittest.main()

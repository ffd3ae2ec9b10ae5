"""Both built programs with a standard output that cannot be written
(/dev/full): the file work is done all the same, one message on standard
error tells of the failed write and the status says the run failed. A closed
pipe still ends them by SIGPIPE."""

import json
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

FULL = "/dev/full"
TABULATE_FULL = b"tabulate: write standard output: no space left on device\n"
ENLIST_FULL = b"enlist: write standard output: no space left on device\n"
TYPES = "Recon\nScanner\n"
HEAD = b"# Tools\n\n"
FOOT = b"\n## More\n"
HEADER = (b"| Type | Name | Description | Popularity | Language |\r\n"
          b"| ---------- | :---------- | :----------: | :----------: "
          b"| :----------: | \r\n")
BADGE = (b"|![](https://img.shields.io/static/v1?label=\\u0026message="
         b"it's%20not%20github\\u0026color=gray)")


def catalogue(entries):
    """data.json text for {name: (type, method, row)}."""
    return json.dumps({name: {"Type": t, "Data": row, "Method": m}
                       for name, (t, m, row) in entries.items()}, indent=1)


def readme(entries):
    """The README.md that tabulate writes for `entries` (as catalogue())."""
    rows = [row for _, _, row in sorted(
        (t + "/" + m, name, row) for name, (t, m, row) in entries.items())]
    return HEAD + HEADER + b"".join(r.encode() + b"\r\n" for r in rows) + FOOT


usage = harness.enlist_usage


class StandardOutputTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.write("type.lst", TYPES)
        self.write("template/head.md", HEAD)
        self.write("template/foot.md", FOOT)

    def run_to(self, target, program, args=(), stdin=b""):
        """Runs `program` with standard output written to the file
        `target`; the Result's stdout is None."""
        with open(target, "wb") as out:
            proc = harness.start(program, args, cwd=self.dir, stdout=out)
            return harness.finish(proc, stdin)

    def run_into_closed_pipe(self, program, args=(), stdin=b""):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            proc = harness.start(program, args, cwd=self.dir,
                                 stdout=write_end)
        finally:
            os.close(write_end)
        return harness.finish(proc, stdin)

    def test_tabulate_writes_readme_then_reports_the_failed_write(self):
        small = {"nmap": ("Recon", "Port", "| Recon/Port | [nmap](u) |"),
                 "zap": ("Scanner", "WVS", "| Scanner/WVS | [zap](u) |")}
        # Lines enough to fill the output block many times before the table.
        large = {"tool%03d" % i: ("Scanner", "M%02d" % (i % 30),
                                  "| row %03d |" % i + " x" * 60)
                 for i in range(600)}
        for name, entries in (("two entries", small),
                              ("more than a block of lines", large)):
            with self.subTest(name):
                self.write("data.json", catalogue(entries))
                self.write("README.md", b"published before\n")
                r = self.run_to(FULL, harness.TABULATE)
                self.assertEqual((r.returncode, r.stderr), (2, TABULATE_FULL))
                self.assertEqual(self.read("README.md"), readme(entries))

    def test_tabulate_failing_otherwise_adds_the_write_message(self):
        # A broken catalogue: its messages stay, README.md is not written.
        self.write("README.md", b"published before\n")
        self.write("data.json", "null")
        r = self.run_to(FULL, harness.TABULATE)
        self.assertEqual((r.returncode, r.stderr), (1, (
            b"tabulate: data.json: the top level is not an object\n"
            b"tabulate: README.md not written\n" + TABULATE_FULL)))
        self.assertEqual(self.read("README.md"), b"published before\n")

        # A README.md that cannot be replaced: its message went to the
        # standard output that failed.
        os.remove(self.path("README.md"))
        os.mkdir(self.path("README.md"))
        self.write("data.json", catalogue({"n": ("T", "m", "| row |")}))
        r = self.run_to(FULL, harness.TABULATE)
        self.assertEqual((r.returncode, r.stderr), (1, TABULATE_FULL))
        self.assertEqual(os.listdir(self.path("README.md")), [])

    def test_enlist_stores_the_entry_then_reports_the_failed_write(self):
        row = (b"| Scanner/XSS  | [tool](https://example.org/t) |  "
               b"finds bugs" + BADGE + BADGE)
        want = (b'{\n "tool": {\n  "Type": "Scanner",\n  "Data": "' + row +
                b'",\n  "Method": "XSS"\n }\n}')
        for args in (["-url", "https://example.org/t"],
                     ["-isFirst", "-url=https://example.org/t"]):
            with self.subTest(args=args):
                if self.exists("data.json"):
                    os.remove(self.path("data.json"))
                r = self.run_to(FULL, harness.ENLIST, args,
                                b"tool\nfinds bugs\n1\nXSS\n")
                self.assertEqual((r.returncode, r.stderr), (2, ENLIST_FULL))
                self.assertEqual(self.read("data.json"), want)

    def test_enlist_without_output_has_no_write_message(self):
        self.write("data.json", "[1]")
        cases = [  # args, status, standard error
            ([], 0, usage()),
            (["-help"], 2, usage()),
            (["-url=u"], 2, b"enlist: data.json: the top level is not an "
                            b"object\n"),
        ]
        for args, status, stderr in cases:
            with self.subTest(args=args):
                r = self.run_to(FULL, harness.ENLIST, args, b"n\nd\n0\nm\n")
                self.assertEqual((r.returncode, r.stderr), (status, stderr))
                self.assertEqual(self.read("data.json"), b"[1]")

    def test_a_closed_pipe_ends_either_program_by_sigpipe(self):
        self.write("data.json", catalogue({"n": ("T", "m", "| row |")}))
        for program, args in ((harness.TABULATE, []),
                              (harness.ENLIST, ["-url=u"])):
            with self.subTest(program=program):
                r = self.run_into_closed_pipe(program, args, b"n\nd\n0\nm\n")
                self.assertEqual((r.returncode, r.stderr),
                                 (-signal.SIGPIPE, b""))


if __name__ == "__main__":
    unittest.main()

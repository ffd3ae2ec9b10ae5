"""End-to-end tests of tabulate: the built program run in scratch
directories, its whole standard output, exit status and README.md checked."""

import json
import os
import random
import signal
import stat
import subprocess
import time
import unittest

import harness

HEADER = (b"| Type | Name | Description | Popularity | Language |\r\n"
          b"| ---------- | :---------- | :----------: | :----------: "
          b"| :----------: | \r\n")
BANNER = b"======================result====================\n"
CLOSING = (b"[+] Patched README.md file\n"
           b"[+] Please check README file and git push\n"
           b"[ copy/paste this ] git add data.json README.md ; git commit -m "
           b"'tabulate'; git push -u origin master\n")
OPENED = b"Successfully Opened type.lst\nmap[]\nSuccessfully Opened data.json\n"
# Raw bytes, CR LF and a byte that is not UTF-8 included: copied unchanged.
HEAD = b"# Tools\r\n\nThe list:\n\n"
FOOT = b"\n## Contributing \xff\n"


def catalogue(entries):
    """data.json text for {name: (type, row, method)}."""
    return json.dumps({name: {"Type": t, "Data": row, "Method": m}
                       for name, (t, row, m) in entries.items()}, indent=1)


def printed(table):
    """The printed form of {name: row}, as bytes."""
    return b"map[" + b" ".join(
        name + b":" + table[name] for name in sorted(table)) + b"]"


def match_printed(line, entries):
    """The set of names whose printed table is `line`, or None. Rows may hold
    blanks and colons, so every split is tried (entries are few)."""
    if not (line.startswith(b"map[") and line.endswith(b"]")):
        return None
    body = line[4:-1]
    names = sorted(entries)

    def walk(rest, start):
        if rest == b"":
            return set()
        for i in range(start, len(names)):
            piece = names[i] + b":" + entries[names[i]]
            if rest == piece:
                return {names[i]}
            if rest.startswith(piece + b" "):
                found = walk(rest[len(piece) + 1:], i + 1)
                if found is not None:
                    return {names[i]} | found
        return None

    return walk(body, 0) if body else set()


class TabulateTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.write("type.lst", "Recon\nScanner\n")
        self.write("template/head.md", HEAD)
        self.write("template/foot.md", FOOT)

    def tabulate(self, **kwargs):
        return harness.run(harness.TABULATE, cwd=self.dir, **kwargs)

    def check_entry_lines(self, lines, groups):
        """The per-entry lines of some visiting order of `groups`
        ({group key: {name: row}}, bytes): one "<nil>" per group, and for a
        group of k entries, its tables of 1 .. k-1 entries, each holding the
        one before, in that order."""
        self.assertEqual(len(lines), sum(len(g) for g in groups.values()),
                         lines)
        self.assertEqual(lines.count(b"<nil>"), len(groups), lines)
        seen = {key: [] for key in groups}
        for line in lines:
            if line == b"<nil>":
                continue
            owners = [(key, names) for key, g in groups.items()
                      for names in [match_printed(line, g)] if names]
            self.assertEqual(len(owners), 1, line)
            key, names = owners[0]
            seen[key].append(names)
        for key, chain in seen.items():
            self.assertEqual([len(s) for s in chain],
                             list(range(1, len(groups[key]))), key)
            for smaller, larger in zip(chain, chain[1:]):
                self.assertTrue(smaller < larger, key)

    def check_run(self, result, groups, rows, before=OPENED,
                  templates=b"", head=HEAD, foot=FOOT):
        """A complete run: the whole standard output, status 0 and
        README.md holding `rows` (bytes, each without its CR LF)."""
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, b"")
        table = HEADER + b"".join(row + b"\r\n" for row in rows)
        out = result.stdout
        self.assertTrue(out.startswith(before), out)
        tail = table + b"\n" + templates + BANNER + CLOSING
        self.assertTrue(out.endswith(tail), out)
        middle = out[len(before):len(out) - len(tail)]
        lines = middle.split(b"\n")[:-1] if middle else []
        self.check_entry_lines(lines, groups)
        self.assertEqual(self.read("README.md"), head + table + foot)

    def test_one_group_of_three_entries(self):
        self.write("data.json", catalogue({
            "nuclei": ("Scanner", "| Scanner/Vuln | [nuclei](u) | d: x |",
                       "Vuln"),
            "dalfox": ("Scanner", "| Scanner/Vuln | [dalfox](u) |", "Vuln"),
            "wfuzz": ("Scanner", "| Scanner/Vuln | [wfuzz](u) |", "Vuln"),
        }))
        result = self.tabulate()
        rows = [b"| Scanner/Vuln | [dalfox](u) |",
                b"| Scanner/Vuln | [nuclei](u) | d: x |",
                b"| Scanner/Vuln | [wfuzz](u) |"]
        names = [b"dalfox", b"nuclei", b"wfuzz"]
        self.check_run(result, {b"Scanner/Vuln": dict(zip(names, rows))},
                       rows)
        # The two tables of the growing group, each as one line.
        self.assertEqual(result.stdout.count(b"map[dalfox:"), 2)

    def test_capitals_sort_before_small_letters(self):
        self.write("data.json", catalogue({
            "beta": ("scanner", "r-beta", "m"),
            "Alpha": ("scanner", "r-Alpha", "m"),
            "zed": ("scanner", "r-zed", "m"),
            "Zulu": ("scanner", "r-Zulu", "m"),
            "x": ("Scanner", "r-x", "m"),
        }))
        result = self.tabulate()
        self.check_run(
            result,
            {b"scanner/m": {b"beta": b"r-beta", b"Alpha": b"r-Alpha",
                            b"zed": b"r-zed", b"Zulu": b"r-Zulu"},
             b"Scanner/m": {b"x": b"r-x"}},
            [b"r-x", b"r-Alpha", b"r-Zulu", b"r-beta", b"r-zed"])

    def test_group_keys_sharing_a_beginning(self):
        entries = {
            "a": ("T", "T/m", "m"), "b": ("T", "T/A", "A"),
            "c": ("T-x", "T-x/m", "m"), "d": ("T.x", "T.x/m", "m"),
            "e": ("T0", "T0/m", "m"), "f": ("Ta", "Ta/m", "m"),
            "g": ("T_", "T_/m", "m"), "h": ("T x", "T x/m", "m"),
            # Joined keys that are equal share a group: X/Y/Z.
            "i": ("X/Y", "X/Y+Z", "Z"), "j": ("X", "X+Y/Z", "Y/Z"),
        }
        self.write("data.json", catalogue(entries))
        groups = {}
        for name, (t, row, m) in entries.items():
            key = (t + "/" + m).encode()
            groups.setdefault(key, {})[name.encode()] = row.encode()
        self.check_run(self.tabulate(), groups,
                       [b"T x/m", b"T-x/m", b"T.x/m", b"T/A", b"T/m",
                        b"T0/m", b"T_/m", b"Ta/m", b"X/Y+Z", b"X+Y/Z"])

    def test_empty_type_and_method_and_an_empty_row(self):
        self.write("data.json", catalogue({
            "blank": ("", "| / | [blank](u) |", ""),
            "empty": ("", "", ""),
            "other": ("A", "| A/b |", "b"),
        }))
        result = self.tabulate()
        self.check_run(
            result,
            {b"/": {b"blank": b"| / | [blank](u) |", b"empty": b""},
             b"A/b": {b"other": b"| A/b |"}},
            [b"| / | [blank](u) |", b"", b"| A/b |"])
        self.assertIn(HEADER + b"| / | [blank](u) |\r\n\r\n| A/b |\r\n",
                      self.read("README.md"))

    def test_missing_templates(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        os.remove(self.path("template/head.md"))
        os.remove(self.path("template/foot.md"))
        self.check_run(
            self.tabulate(), {b"T/m": {b"n": b"| row |"}}, [b"| row |"],
            templates=b"open template/head.md: no such file or directory\n"
                      b"open template/foot.md: no such file or directory\n",
            head=b"", foot=b"")
        self.assertTrue(self.read("README.md").startswith(b"| Type |"))

    def test_missing_type_list(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        with_list = self.tabulate()
        os.remove(self.path("type.lst"))
        result = self.tabulate()
        self.check_run(
            result, {b"T/m": {b"n": b"| row |"}}, [b"| row |"],
            before=b"open type.lst: no such file or directory\nmap[]\n"
                   b"Successfully Opened data.json\n")
        self.assertEqual(result.stdout.split(b"\n")[1:],
                         with_list.stdout.split(b"\n")[1:])

    def test_empty_catalogue_gives_the_header_alone(self):
        # A missing data.json is no empty catalogue: see
        # test_no_catalogue_writes_nothing.
        for name, text in [("zero bytes", ""),
                           ("white space", " \r\n\t\n"), ("{}", "{}"),
                           ("{} in white space", "\n { }\n")]:
            with self.subTest(name):
                self.write("data.json", text)
                result = self.tabulate()
                self.assertEqual(result.stdout,
                                 OPENED + HEADER + b"\n" + BANNER + CLOSING)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.read("README.md"), HEAD + HEADER + FOOT)

    def test_hand_edited_catalogue(self):
        text = ('{\r\n'
                '\t"b": {\r\n\t\t"Method": "m",\r\n\t\t"Data": "old b",\r\n'
                '\t\t"Type": "T"\r\n\t},\r\n'
                '\t"a": {"Data": "| a \\u0026 \\u003cb\\u003e | \\u00e9 |",'
                ' "Type": "T", "Method": "m", "Stars": 1e3,'
                ' "Tags": ["x", {"y": null}]},\r\n'
                '\t"b": {"Type": "T", "Method": "m", "Data": "new b"}\r\n'
                '}\r\n')
        self.write("data.json", text)
        self.check_run(
            self.tabulate(),
            {b"T/m": {b"a": "| a & <b> | \u00e9 |".encode(),
                      b"b": b"new b"}},
            ["| a & <b> | \u00e9 |".encode(), b"new b"])
        self.assertEqual(self.read("data.json"), text.encode(),
                         "tabulate never writes data.json")

    def test_two_runs_write_identical_files(self):
        entries = {"n%02d" % i: ("T%d" % (i % 3), "| row %d |" % i,
                                 "m%d" % (i % 2)) for i in range(12)}
        self.write("data.json", catalogue(entries))
        first = self.tabulate()
        readme = self.read("README.md")
        second = self.tabulate()
        self.assertEqual((first.returncode, second.returncode), (0, 0))
        self.assertEqual(self.read("README.md"), readme)
        self.assertEqual(len(first.stdout), len(second.stdout))

    def test_longer_readme_is_replaced_whole(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        self.write("README.md", b"old text\n" * 10000, mode=0o640)
        self.check_run(self.tabulate(), {b"T/m": {b"n": b"| row |"}},
                       [b"| row |"])
        self.assertEqual(stat.S_IMODE(os.stat(self.path("README.md")).st_mode),
                         0o640)
        self.assertEqual(self.listdir(),
                         ["README.md", "data.json", "template", "type.lst"])

    def check_broken(self, result, stderr_parts, opened=OPENED):
        """A run stopped by a broken catalogue: the open lines alone, the
        faults on standard error, status 1, README.md untouched."""
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout, opened)
        for part in stderr_parts:
            self.assertIn(part, result.stderr)
        self.assertTrue(result.stderr.endswith(
            b"tabulate: README.md not written\n"), result.stderr)
        self.assertEqual(self.read("README.md"), b"published before\n")
        self.assertEqual(self.listdir(),
                         ["README.md", "data.json", "template", "type.lst"])

    def test_broken_catalogue_leaves_readme_untouched(self):
        record = '{"Type": "T", "Data": "r", "Method": "m"}'
        cases = [
            ("invalid JSON", '{"a": ' + record,
             b"tabulate: data.json:1:48: unexpected end of the text\n"),
            ("stray character", '{"a": ' + record + '}x',
             b"tabulate: data.json:1:49: unexpected text after the top-level "
             b"value\n"),
            ("null", "null",
             b"tabulate: data.json: the top level is not an object\n"),
            ("array", "[" + record + "]",
             b"tabulate: data.json: the top level is not an object\n"),
            ("byte-order mark", "\ufeff{}",
             b"tabulate: data.json:1:1: a byte-order mark is not allowed\n"),
            ("entry not an object", '{"a": ' + record + ', "x\\n": "row"}',
             b'tabulate: data.json: entry "x\\n": is not an object'),
            ("Type not a string",
             '{"x": {"Type": 1, "Data": "r", "Method": "m"}}',
             b'tabulate: data.json: entry "x": Type is not a string'),
            ("Method missing", '{"x": {"Type": "T", "Data": "r"}}',
             b'tabulate: data.json: entry "x": has no Method'),
            ("Data null", '{"x": {"Type": "T", "Data": null, "Method": "m"}}',
             b'tabulate: data.json: entry "x": Data is not a string'),
            ("many bad entries", json.dumps({"e%02d" % i: i for i in range(25)}),
             b'entry "e19": is not an object\n'
             b"tabulate: data.json: and 5 more problems\n"),
        ]
        self.write("README.md", b"published before\n")
        for name, text, message in cases:
            with self.subTest(name):
                self.write("data.json", text)
                self.check_broken(self.tabulate(), [message])

    def test_unreadable_catalogue_leaves_readme_untouched(self):
        self.write("README.md", b"published before\n")
        os.mkdir(self.path("data.json"))
        self.check_broken(self.tabulate(),
                          [b"tabulate: data.json: cannot be read: is a "
                           b"directory\n"])
        os.rmdir(self.path("data.json"))

        self.write("data.json", catalogue({"n": ("T", "r", "m")}), mode=0)
        self.check_broken(
            self.tabulate(as_nobody=True),
            [b"tabulate: data.json: cannot be read: permission denied\n"],
            opened=b"Successfully Opened type.lst\nmap[]\n"
                   b"open data.json: permission denied\n")

    def check_unwritable(self, result, error):
        """A run whose README.md could not be replaced: every line up to the
        banner, then `error`, no closing lines, status 1."""
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout,
                         OPENED + b"<nil>\n" + HEADER + b"| row |\r\n\n" +
                         BANNER + error)

    def test_readme_that_cannot_be_written(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        os.mkdir(self.path("README.md"))
        result = self.tabulate()
        self.assertRegex(result.stdout.split(b"\n")[-2],
                         rb"^(open|write) README\.md: ")
        self.check_unwritable(result, result.stdout.split(BANNER)[1])
        self.assertNotIn(b"Patched", result.stdout)
        self.assertEqual(os.listdir(self.path("README.md")), [])
        os.rmdir(self.path("README.md"))

        self.write("README.md", b"published before\n", mode=0o444)
        self.check_unwritable(self.tabulate(as_nobody=True),
                              b"open README.md: permission denied\n")
        self.assertEqual(self.read("README.md"), b"published before\n")
        self.assertEqual(self.listdir(),
                         ["README.md", "data.json", "template", "type.lst"])


    def test_fifo_or_device_as_catalogue(self):
        self.write("README.md", b"published before\n")
        cases = [("a FIFO", lambda p: os.mkfifo(p)),
                 ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p))]
        for label, make in cases:
            with self.subTest(label):
                if self.exists("data.json"):
                    os.remove(self.path("data.json"))
                make(self.path("data.json"))
                result = self.tabulate()
                self.assertEqual(result.stderr,
                                 b"tabulate: data.json: not a regular file\n"
                                 b"tabulate: README.md not written\n")
                self.check_broken(
                    result, [],
                    opened=b"Successfully Opened type.lst\nmap[]\n"
                           b"open data.json: not a regular file\n")

    def test_catalogue_larger_than_the_memory(self):
        self.write("README.md", b"published before\n")
        try:
            with open(self.path("data.json"), "wb") as f:
                f.truncate(1 << 40)
        except OSError as e:
            self.skipTest("no sparse file of 1 TiB here: %s" % e)
        result = self.tabulate()
        self.assertEqual(result.stderr,
                         b"tabulate: data.json: too large for memory\n"
                         b"tabulate: README.md not written\n")
        self.check_broken(result, [])
        self.assertEqual(os.stat(self.path("data.json")).st_size, 1 << 40)

    def test_fifo_as_type_list_or_template_is_an_unopenable_one(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        for name in ("type.lst", "template/head.md", "template/foot.md"):
            with self.subTest(name):
                os.remove(self.path(name))
                missing = self.tabulate()
                readme = self.read("README.md")
                os.mkfifo(self.path(name))
                result = self.tabulate()
                os.remove(self.path(name))
                self.write(name, {"type.lst": b"Recon\n",
                                  "template/head.md": HEAD,
                                  "template/foot.md": FOOT}[name])
                self.assertEqual((result.returncode, result.stderr),
                                 (0, b""), result)
                line = b"open %s: " % name.encode()
                self.assertIn(line + b"not a regular file\n", result.stdout)
                self.assertEqual(
                    result.stdout,
                    missing.stdout.replace(line + b"no such file or directory",
                                           line + b"not a regular file"))
                self.assertEqual(self.read("README.md"), readme)

    def test_leftovers_of_killed_runs_are_removed_under_the_lock(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        self.write(".README.md.tmp.k1LL3d", b"# Tools\r\n| Ty")
        self.write(".data.json.tmp.k1LL3d", b"not ours")
        self.check_run(self.tabulate(), {b"T/m": {b"n": b"| row |"}},
                       [b"| row |"])
        self.assertEqual(self.listdir(),
                         [".data.json.tmp.k1LL3d", "README.md", "data.json",
                          "template", "type.lst"])

    def test_without_the_lock_readme_is_written_as_before(self):
        # Writable but not readable: README.md can be replaced, the
        # directory cannot be locked, and nothing in it is removed.
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        self.write(".README.md.tmp.k1LL3d", b"partial")
        if harness.is_root():
            os.chown(self.dir, 65534, 65534)
        os.chmod(self.dir, 0o300)
        try:
            result = self.tabulate(as_nobody=True)
        finally:
            os.chmod(self.dir, 0o777)
        self.check_run(result, {b"T/m": {b"n": b"| row |"}}, [b"| row |"])
        self.assertEqual(self.listdir(),
                         [".README.md.tmp.k1LL3d", "README.md", "data.json",
                          "template", "type.lst"])

    def test_forty_kills_leave_no_temporary_file_after_the_next_run(self):
        # About 20 MB, each entry a group of its own to keep the output short.
        self.write("data.json", catalogue(
            {"tool%06d" % i: ("T%06d" % i, "| T/m | [tool%06d](u) | " % i +
                              "a row of the usual length " * 8, "m")
             for i in range(75000)}))
        began = time.monotonic()
        result = self.tabulate()
        length = time.monotonic() - began
        self.assertEqual(result.returncode, 0)
        readme = self.read("README.md")
        rng = random.Random(20240608)
        for _ in range(40):
            proc = harness.start(harness.TABULATE, cwd=self.dir,
                                 stdout=subprocess.DEVNULL)
            self.addCleanup(proc.kill)
            proc.stdin.close()
            # README.md is written at the end of a run.
            time.sleep(rng.uniform(0.4 * length, length))
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=harness.TIMEOUT)
            proc.stderr.close()
            self.assertEqual(self.read("README.md"), readme, "whole")
        self.assertEqual(self.tabulate().returncode, 0)
        self.assertEqual(self.listdir(),
                         ["README.md", "data.json", "template", "type.lst"])


    def test_help_and_version_touch_no_file(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        self.write("README.md", b"important\r\n")
        before = self.listdir()
        usage, version = "usage", "version"
        for args, asked in ((["-h"], usage), (["--h"], usage),
                            (["-help"], usage), (["--help"], usage),
                            (["-q", "-h", "x"], usage),
                            (["-version"], version), (["--version"], version),
                            (["-q", "-version", "-h"], version)):
            with self.subTest(args):
                result = self.tabulate(args=args)
                self.assertEqual(result.returncode, 0, result)
                if asked == version:
                    self.assertEqual((result.stdout, result.stderr),
                                     (b"tabulate 1.3.0\n", b""))
                else:
                    self.assertEqual(result.stdout, b"")
                    self.assertTrue(result.stderr.startswith(
                        b"Usage: " + harness.TABULATE.encode()), result)
                    self.assertIn(b"\n  -h, -help\n", result.stderr)
                    self.assertIn(b"\n  -version\n", result.stderr)
                self.assertEqual(self.read("README.md"), b"important\r\n")
                self.assertEqual(self.listdir(), before)

    def test_unknown_arguments_are_refused_before_any_file_is_opened(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        self.write("README.md", b"important\r\n")
        before = self.listdir()
        usage = (b"Usage: " + harness.TABULATE.encode() +
                 b" [-q | -h | -version]\n")
        for args, message in [
                (["--dry-run"], b"flag provided but not defined: -dry-run"),
                (["x"], b'unexpected argument: "x"'),
                (["-q", "README.md"], b'unexpected argument: "README.md"'),
                (["somewhere", "--help"], b'unexpected argument: "somewhere"'),
                (["--", "-version"], b'unexpected argument: "-version"'),
                (["-x", "-version"], b"flag provided but not defined: -x"),
                (["---q"], b"bad flag syntax: ---q"),
                (["-q=yes"], b'invalid boolean value "yes" for -q: '
                 b"parse error")]:
            with self.subTest(args):
                result = self.tabulate(args=args)
                self.assertEqual((result.returncode, result.stdout), (2, b""),
                                 result)
                self.assertTrue(result.stderr.startswith(
                    b"tabulate: " + message + b"\n" + usage), result)
                self.assertIn(b"\n  -q\n", result.stderr)
                self.assertEqual(self.read("README.md"), b"important\r\n")
                self.assertEqual(self.listdir(), before)

    def test_quiet_prints_only_the_failures(self):
        self.write("data.json", catalogue(
            {"n%02d" % i: ("T", "| row %d |" % i, "m") for i in range(20)}))
        self.assertEqual(self.tabulate().returncode, 0)
        readme = self.read("README.md")
        os.remove(self.path("README.md"))
        for args in (["-q"], ["--q"], ["-q=true"]):
            with self.subTest(args):
                result = self.tabulate(args=args)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", b""))
                self.assertEqual(self.read("README.md"), readme)
        # Each failure keeps its line, in the order of a loud run.
        os.remove(self.path("type.lst"))
        os.remove(self.path("template/foot.md"))
        result = self.tabulate(args=["-q"])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            0, b"open type.lst: no such file or directory\n"
               b"open template/foot.md: no such file or directory\n", b""))
        self.assertEqual(self.read("README.md"), readme[:-len(FOOT)])
        self.write("type.lst", "Recon\n")
        self.write("template/foot.md", FOOT)
        # A README.md that cannot be replaced.
        os.remove(self.path("README.md"))
        os.mkdir(self.path("README.md"))
        result = self.tabulate(args=["-q"])
        self.assertEqual(result.returncode, 1, result)
        self.assertRegex(result.stdout,
                         rb"^(open|write) README\.md: [^\n]*\n$")
        os.rmdir(self.path("README.md"))
        # A broken catalogue: its faults on standard error alone.
        self.write("README.md", b"published before\n")
        self.write("data.json", '{"a": 1')
        result = self.tabulate(args=["-q"])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            1, b"", b"tabulate: data.json:1:8: unexpected end of the text\n"
                    b"tabulate: README.md not written\n"))
        self.assertEqual(self.read("README.md"), b"published before\n")

    def test_quiet_prints_nothing_for_a_large_group(self):
        # Loud, each entry prints its group so far: some 2,000 * 1,000 rows.
        self.write("data.json", catalogue(
            {"tool%04d" % i: ("T", "| T/m | [tool%04d](u) | a row |" % i, "m")
             for i in range(2000)}))
        result = self.tabulate(args=["-q"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(self.read("README.md").count(b"\r\n"),
                         2 + 2000 + HEAD.count(b"\r\n"))

    def test_no_catalogue_writes_nothing(self):
        refused = b"tabulate: no data.json here: nothing written\n"
        opened = (b"Successfully Opened type.lst\nmap[]\n"
                  b"open data.json: no such file or directory\n")
        for readme in (b"important\n", None):
            for args, out in (([], opened),
                              (["-q"], b"open data.json: no such file or "
                                       b"directory\n")):
                with self.subTest(readme=readme, args=args):
                    if readme is not None:
                        self.write("README.md", readme)
                    result = self.tabulate(args=args)
                    self.assertEqual((result.returncode, result.stdout,
                                      result.stderr), (1, out, refused))
                    if readme is not None:
                        self.assertEqual(self.read("README.md"), readme)
                        os.remove(self.path("README.md"))
                    self.assertEqual(self.listdir(), ["template", "type.lst"])

        # Run in the list's template folder by mistake.
        result = harness.run(harness.TABULATE, cwd=self.path("template"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (
            1, b"open type.lst: no such file or directory\nmap[]\n"
               b"open data.json: no such file or directory\n", refused))
        self.assertEqual(sorted(os.listdir(self.path("template"))),
                         ["foot.md", "head.md"])

        # A catalogue that exists, even an empty one, is published.
        self.write("data.json", "{}")
        self.check_run(self.tabulate(), {}, [])

    def test_directory_as_type_list_or_template_is_an_unopenable_one(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        refused = b"open %s: not a regular file\n"
        cases = [
            ("type.lst", dict(before=refused % b"type.lst" + b"map[]\n"
                              b"Successfully Opened data.json\n")),
            ("template/head.md", dict(templates=refused % b"template/head.md",
                                      head=b"")),
            ("template/foot.md", dict(templates=refused % b"template/foot.md",
                                      foot=b"")),
        ]
        for name, expected in cases:
            with self.subTest(name):
                kept = self.read(name)
                os.remove(self.path(name))
                os.mkdir(self.path(name))
                result = self.tabulate()
                os.rmdir(self.path(name))
                self.write(name, kept)
                self.check_run(result, {b"T/m": {b"n": b"| row |"}},
                               [b"| row |"], **expected)

    def test_template_that_cannot_be_read_whole_leaves_readme_untouched(self):
        self.write("data.json", catalogue({"n": ("T", "| row |", "m")}))
        self.write("README.md", b"published before\n")

        def sparse(path):
            with open(path, "wb") as f:
                f.truncate(1 << 40)

        def unreadable(path):
            # A regular file of the system whose first read fails.
            if not os.path.exists("/proc/self/mem"):
                raise OSError("no /proc/self/mem")
            os.symlink("/proc/self/mem", path)

        cases = [("template/foot.md", sparse, b"too large for memory"),
                 ("template/head.md", unreadable,
                  b"cannot be read: input/output error")]
        for name, make, fault in cases:
            with self.subTest(name):
                os.remove(self.path(name))
                try:
                    make(self.path(name))
                except OSError as e:
                    self.skipTest("cannot make %s here: %s" % (name, e))
                result = self.tabulate()
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(result.stdout,
                                 OPENED + b"<nil>\n" + HEADER +
                                 b"| row |\r\n\n")
                self.assertEqual(result.stderr,
                                 b"tabulate: " + name.encode() + b": " +
                                 fault + b"\ntabulate: README.md not "
                                 b"written\n")
                self.assertEqual(self.read("README.md"),
                                 b"published before\n")
                self.assertEqual(self.listdir(), ["README.md", "data.json",
                                                  "template", "type.lst"])
                os.remove(self.path(name))
                self.write(name, HEAD if name.endswith("head.md") else FOOT)


class OutOfMemoryTest(harness.ScratchTestCase):
    """Memory that runs out after the catalogue is read and decoded, as its
    entries are grouped: the run ends with the message and status 2, and
    README.md stays as it was."""

    @unittest.skipUnless(harness.ADDRESS_SPACE_LIMITED, harness.NOT_LIMITED)
    def test_a_catalogue_that_decodes_but_cannot_be_grouped(self):
        self.write("type.lst", "Recon\n")
        self.write("template/head.md", HEAD)
        self.write("template/foot.md", FOOT)
        # Each entry a group of its own, so that the run's lines stay few.
        self.write("data.json", catalogue({
            "tool%06d" % i: ("T%06d" % i,
                             "| T/m | [tool%06d](https://e.org/%06d) | d |"
                             % (i, i), "m")
            for i in range(200000)}))

        def publishes(space):
            return harness.run_limited(space, harness.TABULATE,
                                       cwd=self.dir).returncode == 0

        # The memory a whole run takes peaks past the decoding, so a MiB
        # less than it needs fails there.
        space = harness.least_space(publishes)
        self.write("README.md", b"published before\n")
        result = harness.run_limited(space - harness.MIB, harness.TABULATE,
                                     cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr),
                         (2, b"tabulate: data.json: too large for memory\n"))
        self.assertEqual(self.read("README.md"), b"published before\n")


if __name__ == "__main__":
    unittest.main()

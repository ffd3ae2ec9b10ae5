"""The built enlist moving hand-written Markdown lists into data.json with
-import: each tool under the type and method its headings give, rows as
enlist writes them, every item left out named, the templates and type.lst
made from the list, and a list that tabulate publishes and vet passes."""

import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

VET = os.environ.get("VET", "vet")
# No proxy answers here: a run that fetched would fail.
DEAD_PROXY = {"HTTP_PROXY": "http://127.0.0.1:9",
              "HTTPS_PROXY": "http://127.0.0.1:9"}

# Items under ## alone, every separator, badges and glyphs, a description
# with bars, code and links, a table of contents, a sub-group bullet, a
# tool in two sections and a relative link.
FLAT = """\
# Awesome CLI

Tools for the terminal.

## Contents
- [Command Line](#command-line)
- [Web](#web)

## Command Line
- [bat](https://github.com/sharkdp/bat) - A cat clone.
- [fd](https://github.com/sharkdp/fd) \u2013 Finds files.
- ![stars](https://img.shields.io/badge/x-1-red) [fzf](https://github.com/junegunn/fzf) \u2014 Fuzzy `a|b` finder | see [docs](https://junegunn.github.io/fzf/).
- \u2b50 **[ripgrep](https://github.com/BurntSushi/ripgrep)**: Searches
  recursively.
- [Guide](docs/guide.md) - A relative link.

## Web
- Orchestration
  - [Nomad](https://www.nomadproject.io/) - Schedules.
- [bat](https://github.com/sharkdp/bat) - Listed again.
- [Mail us](mailto:list@example.org)

## License
CC0
"""
FLAT_TYPES = {  # name: (type, method)
    "bat": ("Command Line", "General"),
    "fd": ("Command Line", "General"),
    "fzf": ("Command Line", "General"),
    "ripgrep": ("Command Line", "General"),
    "Nomad": ("Web", "Orchestration"),
}

# Items under ### below an item-less ##.
NESTED = """\
# Self-hosted
## Software
### Analytics
- [Plausible](https://github.com/plausible/analytics) - Web analytics.
- [Umami](https://umami.is) - Simple analytics.
### Backup
- [Restic](https://restic.net) - Backups done right.
"""
NESTED_TYPES = {
    "Plausible": ("Analytics", "General"),
    "Umami": ("Analytics", "General"),
    "Restic": ("Backup", "General"),
}

# Most items under ##, some in ### parts, and a few under a closing ##.
MIXED = """\
## Command Line
- [htop](https://htop.dev) - Processes.
- [tmux](https://github.com/tmux/tmux) - Terminals.
### Advanced Console UIs
- [lazygit](https://github.com/jesseduffield/lazygit) - Git UI.
## Editors
- [helix](https://helix-editor.com) - Modal.
- [micro](https://micro-editor.github.io) - Simple.
"""
MIXED_TYPES = {
    "htop": ("Command Line", "General"),
    "tmux": ("Command Line", "General"),
    "lazygit": ("Command Line", "Advanced Console UIs"),
    "helix": ("Editors", "General"),
    "micro": ("Editors", "General"),
}

# What a simple reading of a list finds: a bullet that opens with a link,
# after badges or glyphs, that is no in-page anchor.
SIMPLE_ITEM = re.compile(
    r"^\s*[-*+]\s+(?:!\[[^\]]*\]\([^)]*\)\s*|[^\w\[\s]+\s*|\*\*)*"
    r"\[([^\]]+)\]\(([^)#][^)]*)\)", re.M)


class ImportTestCase(harness.ScratchTestCase):

    def enlist(self, *args):
        return harness.run(harness.ENLIST, args, cwd=self.dir,
                           env=DEAD_PROXY)

    def import_list(self, text, name="README.md"):
        self.write(name, text)
        return self.enlist("-import", name)

    def catalogue(self):
        return json.loads(self.read("data.json"))

    def assertImported(self, r, imported, types, skipped):
        self.assertEqual(
            r.stdout,
            b"[+] Imported %d entries of %d types from README.md; %d skipped\n"
            % (imported, types, skipped), r)
        self.assertEqual(r.returncode, 1 if skipped else 0, r)

    def skips(self, r):
        return r.stderr.decode().splitlines()


class ImportTest(ImportTestCase):

    def test_types_and_methods_come_from_the_headings(self):
        for text, want in [(FLAT, FLAT_TYPES), (NESTED, NESTED_TYPES),
                           (MIXED, MIXED_TYPES)]:
            with self.subTest(first_line=text.splitlines()[0]):
                for name in ("data.json", "type.lst"):
                    if self.exists(name):
                        os.unlink(self.path(name))
                self.import_list(text)
                got = {name: (entry["Type"], entry["Method"])
                       for name, entry in self.catalogue().items()}
                self.assertEqual(got, want)

    def test_rows_are_what_enlist_writes_for_the_same_answers(self):
        r = self.import_list(FLAT)
        self.assertImported(r, 5, 2, 3)
        imported = self.catalogue()
        self.write("type.lst", "Command Line\nWeb\n")
        for name, url, desc, type_name, method in [
                ("bat", "https://github.com/sharkdp/bat", "A cat clone.",
                 "Command Line", "General"),
                ("fzf", "https://github.com/junegunn/fzf",
                 "Fuzzy `a\\|b` finder \\| see "
                 "[docs](https://junegunn.github.io/fzf/).",
                 "Command Line", "General"),
                ("ripgrep", "https://github.com/BurntSushi/ripgrep",
                 "Searches recursively.", "Command Line", "General"),
                ("Nomad", "https://www.nomadproject.io/", "Schedules.", "Web",
                 "Orchestration")]:
            with self.subTest(name=name):
                os.unlink(self.path("data.json"))
                args = ["-url", url, "-name", name, "-type", type_name,
                        "-method", method]
                # The -desc check refuses a link of the description's own,
                # which the import keeps: the rest of the row is compared.
                if "](" not in desc:
                    args += ["-desc", desc]
                else:
                    args += ["-desc", "D"]
                r = self.enlist(*args)
                self.assertEqual(r.returncode, 0, r)
                row = self.catalogue()[name]["Data"]
                self.assertEqual(imported[name]["Data"],
                                 row.replace(" | D | ", " | %s | " % desc))

    def test_every_item_left_out_is_named_with_its_reason(self):
        r = self.import_list(FLAT)
        self.assertEqual(self.skips(r), [
            'README.md:15:3: "Guide": not an absolute http or https URL: '
            'docs/guide.md: skipped',
            'README.md:20:3: "bat": listed again; first at line 10: '
            'skipped',
            'README.md:21:3: "Mail us": not an absolute http or https URL: '
            "mailto:***@example.org: skipped",
        ])
        # The first section keeps a tool listed twice.
        self.assertEqual(self.catalogue()["bat"]["Type"], "Command Line")

    def test_an_entry_stored_already_is_never_replaced(self):
        self.write("type.lst", "Utility\n")
        r = self.enlist("-url", "https://example.org/fd", "-name", "fd",
                        "-desc", "Mine", "-type", "Utility", "-method", "Find")
        self.assertEqual(r.returncode, 0, r)
        r = self.enlist("-url", "https://github.com/sharkdp/bat", "-name",
                        "batcat", "-desc", "Mine too", "-type", "Utility",
                        "-method", "Pager")
        self.assertEqual(r.returncode, 0, r)
        before = self.catalogue()
        r = self.import_list(FLAT)
        self.assertImported(r, 3, 2, 5)
        self.assertIn('README.md:11:3: "fd": an entry of this name is in '
                      'data.json: skipped', self.skips(r))
        self.assertIn('README.md:10:3: "bat": links the page of the entry '
                      '"batcat" in data.json: skipped', self.skips(r))
        after = self.catalogue()
        for name in before:
            self.assertEqual(after[name], before[name])

    def test_same_link_as_an_earlier_item(self):
        r = self.import_list("## A\n- [one](https://x.example/tool)\n"
                             "## B\n- [two](https://X.example/tool/#top)\n")
        self.assertImported(r, 1, 1, 1)
        self.assertEqual(self.skips(r), [
            'README.md:4:3: "two": links the page of "one" at line 2: '
            'skipped'])

    def test_names_and_descriptions_that_would_break_the_row_are_skipped(self):
        r = self.import_list(
            "## A\n- [a [b]](https://a.example) - x\n"
            "- [c\\\\](https://c.example) - y\n"
            "- [d](https://d.example) - ends in \\\\\n"
            "- [e](https://e.example) - fine\n"
            "- [f](<https://f.example/a b>) - a blank in the link\n"
            "## G \\| H\n- [g](https://g.example)\n")
        self.assertImported(r, 1, 1, 5)
        self.assertEqual([line.split(": ")[1:3] for line in self.skips(r)],
                         [['"a [b]"', "name"], ['"c\\\\"', "name"],
                          ['"d"', "description"], ['"f"', "link"],
                          ['"g"', "type"]])
        self.assertEqual(list(self.catalogue()), ["e"])

    def test_cr_lf_line_ends(self):
        r = self.import_list(MIXED.replace("\n", "\r\n") +
                             "- [long](https://long.example) - over\r\n"
                             "  two lines\r\n")
        self.assertImported(r, 6, 2, 0)
        catalogue = self.catalogue()
        self.assertEqual({name: (e["Type"], e["Method"])
                          for name, e in catalogue.items() if name != "long"},
                         MIXED_TYPES)
        self.assertIn(" |  over two lines|", catalogue["long"]["Data"])
        self.assertNotIn("\r", self.read("data.json").decode())
        self.assertEqual(self.read("type.lst"), b"Command Line\nEditors\n")

    def test_blocks_that_run_past_a_heading_and_definitions_read_as_github(self):
        # A fence and an HTML block that hold heading lines and bullets, a
        # tool linked by a reference defined in the last section, and places
        # counted over the whole file.
        text = ("# L\n## A\n- [a](https://a.example) - x\n```\n"
                "# Not a section\n- [in](https://in.example)\n```\n"
                "## B\n<div>\n# inside\n- [div](https://div.example)\n"
                "</div>\n\n## C\n- [c][ref] - by reference\n"
                "- [rel](docs/c.md)\n## D\n[ref]: https://c.example\n")
        r = self.import_list(text)
        self.assertImported(r, 2, 2, 1)
        self.assertEqual({name: (e["Type"], e["Method"])
                          for name, e in self.catalogue().items()},
                         {"a": ("A", "General"), "c": ("C", "General")})
        self.assertIn("[c](https://c.example)",
                      self.catalogue()["c"]["Data"])
        self.assertEqual(self.skips(r), [
            'README.md:16:3: "rel": not an absolute http or https URL: '
            'docs/c.md: skipped'])
        # Without the definition, the same blocks, read section by section.
        os.unlink(self.path("data.json"))
        r = self.import_list(text.replace("[c][ref]", "[c](https://c.example)")
                             .replace("[ref]: https://c.example\n", ""))
        self.assertImported(r, 2, 2, 1)
        self.assertEqual(sorted(self.catalogue()), ["a", "c"])
        self.assertEqual(self.skips(r)[0].split(": ")[0],
                         'README.md:16:3')

    def test_a_url_standing_for_its_own_link_is_named_as_no_tool(self):
        r = self.import_list("# L\n## A\n- https://bare.example - x\n"
                             "- <https://angle.example> - y\n"
                             "- [a](https://a.example) - z\n")
        self.assertImported(r, 1, 1, 2)
        self.assertEqual(list(self.catalogue()), ["a"])
        reason = "a bare URL names no tool; write [NAME](URL): skipped"
        self.assertEqual(self.skips(r), [
            'README.md:3:1: "https://bare.example": ' + reason,
            'README.md:4:1: "https://angle.example": ' + reason])

    def test_lines_ended_by_a_cr_alone(self):
        r = self.import_list("# L\rIntro\r## A\r- [a](https://a.example) - "
                             "over\r  two lines\r- [rel](r.md)\r## End\rCC0\r")
        self.assertImported(r, 1, 1, 1)
        self.assertIn(" |  over two lines|", self.catalogue()["a"]["Data"])
        self.assertEqual(self.skips(r)[0].split(": ")[0], "README.md:6:3")
        self.assertEqual(self.read("template/head.md"), b"# L\rIntro\r")
        self.assertEqual(self.read("template/foot.md"), b"## End\rCC0\r")

    def test_type_list_extended_in_the_order_of_first_items(self):
        self.write("type.lst", "Web\r\nOld\r\n")
        self.import_list(FLAT)
        self.assertEqual(self.read("type.lst"), b"Web\r\nOld\r\nCommand Line\r\n")
        self.write("type.lst", "Old")
        os.unlink(self.path("data.json"))
        self.import_list(FLAT)
        self.assertEqual(self.read("type.lst"), b"Old\nCommand Line\nWeb\n")

    def test_templates_are_written_once_and_never_again(self):
        self.import_list(FLAT)
        head = b"# Awesome CLI\n\nTools for the terminal.\n\n## Contents\n" \
               b"- [Command Line](#command-line)\n- [Web](#web)\n\n"
        self.assertEqual(self.read("template/head.md"), head)
        self.assertEqual(self.read("template/foot.md"), b"## License\nCC0\n")
        os.unlink(self.path("data.json"))
        self.import_list("# Other\n## X\n- [x](https://x.example)\n## End\n")
        self.assertEqual(self.read("template/head.md"), head)
        self.assertEqual(self.read("template/foot.md"), b"## License\nCC0\n")

    def test_published_list_passes_vet(self):
        for text in (FLAT, NESTED, MIXED, MIXED.replace("\n", "\r\n")):
            with self.subTest(first_line=text.splitlines(True)[0]):
                for name in ("data.json", "type.lst", "template/head.md",
                             "template/foot.md", "README.md"):
                    if self.exists(name):
                        os.unlink(self.path(name))
                self.import_list(text, name="list.md")
                r = harness.run(harness.TABULATE, ["-q"], cwd=self.dir)
                self.assertEqual(r.returncode, 0, r)
                r = harness.run(VET, [], cwd=self.dir)
                self.assertEqual(r.returncode, 0, r)
                self.assertIn(b" 0 problems, 0 warnings", r.stdout, r)

    def test_every_item_a_simple_reading_finds_is_imported_or_named(self):
        for text in (FLAT, NESTED, MIXED, MIXED.replace("\n", "\r\n")):
            with self.subTest(first_line=text.splitlines(True)[0]):
                if self.exists("data.json"):
                    os.unlink(self.path("data.json"))
                r = self.import_list(text)
                found = SIMPLE_ITEM.findall(text)
                self.assertTrue(found)
                stored = {name: entry["Data"]
                          for name, entry in self.catalogue().items()}
                named = r.stderr.decode()
                for name, url in found:
                    name = name.strip("*")
                    in_row = name in stored and "](%s)" % url in stored[name]
                    told = '"%s": ' % name in named
                    self.assertTrue(in_row or told, (name, url, r))
                self.assertEqual(len(stored) + len(self.skips(r)),
                                 len(found))


class ImportFailureTest(ImportTestCase):

    def test_nothing_written_when_nothing_can_be_imported(self):
        r = self.enlist("-import", "missing.md")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, b"", b"enlist: open missing.md: no such file or "
                                  b"directory\n"), r)
        self.write("data.json", "{\n<<<<<<< HEAD\n}\n")
        r = self.import_list(FLAT)
        self.assertEqual(r.returncode, 2, r)
        self.assertEqual(r.stderr, b"enlist: data.json:2:1: a merge conflict "
                                   b"marker: resolve the conflict first\n")
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["README.md", "data.json"])

    def test_import_with_another_action_is_a_command_line_error(self):
        for other in (["-url", "https://a.example"], ["-edit", "x"],
                      ["-remove", "x"], ["-name", "x"], ["-desc", "x"],
                      ["-type", "x"], ["-method", "x"]):
            with self.subTest(other=other):
                r = self.enlist("-import", "README.md", *other)
                self.assertEqual(r.returncode, 2, r)
                self.assertEqual(
                    r.stderr,
                    b"-import cannot be used with %s\n" % other[0].encode()
                    + harness.enlist_usage(), r)
                self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main()

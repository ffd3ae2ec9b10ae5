/*
 * Checks ReadMarkdownList in two ways: against expected values written out in the tests, and
 * against itself, reading a text in sections and then whole. For the first, Items flattens a list
 * to rows of strings, or a test looks at the list's fields directly. For the second, Dump turns a
 * list into one string, places, skips, head and foot included, and the two strings must match.
 * That comparison needs no expected values, so the tabled cases, the awkward section boundaries
 * and the generated texts can all go through it. The tests share no state.
 */
#include "enlist/markdown_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace enlist {
namespace {

// name, type, method and description of each item, in order.
std::vector<std::vector<std::string>> Items(std::string_view text) {
  std::vector<std::vector<std::string>> items;
  MarkdownList list = ReadMarkdownList(text);
  for (size_t i = 0; i < list.size(); ++i) {
    ListItem item = list[i];
    // An item's fields are views into `list` and `text`, and `list` ends with this function, so
    // the rows must own copies. The order is name, type, method, description, which is not the
    // order in which ListItem declares them.
    items.push_back({std::string(item.name), std::string(item.type),
                     std::string(item.method), std::string(item.description)});
  }
  return items;
}

// All that a list holds, one line per item and per link that is no URL,
// then the head and the foot.
std::string Dump(const MarkdownList& list) {
  std::string dump;
  for (size_t i = 0; i < list.size(); ++i) {
    ListItem item = list[i];
    for (std::string_view field :
         {std::to_string(item.place.line), std::to_string(item.place.column),
          std::string(item.name), std::string(item.url),
          std::string(item.description), std::string(item.type),
          std::string(item.method)}) {
      dump.append(field).append(" | ");
    }
    dump += "\n";
  }
  for (const ListSkip& skip : list.not_linked) {
    // A relative link gives "skip 2:3 Doc docs/a.md"; a URL standing for its own link has " bare"
    // added, so a difference in that flag alone still makes two dumps differ.
    dump += "skip " + std::to_string(skip.place.line) + ":" +
            std::to_string(skip.place.column) + " " + skip.name + " " +
            skip.url + (skip.bare ? " bare" : "") + "\n";
  }
  return dump + "head: " + list.head + "\nfoot: " + list.foot;
}

// Reading in sections gives what reading the whole text gives.
void ExpectSectionsReadAsWhole(std::string_view text) {
  // EXPECT rather than ASSERT lets the callers that loop over many texts go on after a mismatch.
  // The text is printed with it, since the dumps alone do not show what was read.
  EXPECT_EQ(Dump(ReadMarkdownList(text, ListParse::kInSections)),
            Dump(ReadMarkdownList(text, ListParse::kWhole)))
      << text;
}

// One row of the table below: `label` is only printed on failure, `text` is the list to read, and
// `items` holds what Items must return for it, in file order.
struct ItemCase {
  const char* label;
  const char* text;
  std::vector<std::vector<std::string>> items;
};

class ItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemTest, ReadsNameTypeMethodAndDescription) {
  EXPECT_EQ(Items(GetParam().text), GetParam().items) << GetParam().label;
}

// Items reads with the default, in sections. This runs the same texts through both ways of parsing
// and also covers what Items leaves out: places, URLs, skipped links, head and foot.
TEST_P(ItemTest, InSectionsAsWhole) {
  ExpectSectionsReadAsWhole(GetParam().text);
}

// The cases fix the type level by the one-in-ten rule. In the wrapper case 1 of 12 items stands
// right under "##": 1 * 10 >= 12 fails, so level 3 is taken, and "w", with no "###" above it,
// falls back to the shallower "Wrapper". In "Command Line" 3 of 4 items stand right under "##", so
// level 2 is the type and "###" gives the method. Tests are named by index because the labels hold
// blanks and punctuation, which GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Lists, ItemTest,
    ::testing::Values(
        ItemCase{"each separator, and none",
                 "## T\n- [a](https://a.io) - x\n- [b](https://b.io) \u2013 "
                 "y\n- [c](https://c.io) \u2014 z\n- [d](https://d.io): w\n"
                 "- [e](https://e.io)\n- [f](https://f.io) -\n",
                 {{"a", "T", "General", "x"},
                  {"b", "T", "General", "y"},
                  {"c", "T", "General", "z"},
                  {"d", "T", "General", "w"},
                  {"e", "T", "General", ""},
                  {"f", "T", "General", ""}}},
        ItemCase{"badges, emphasis and a glyph before the link; emphasis in "
                 "the name",
                 "## T\n- ![s](https://i.io/s.svg) **New** \u2b50 "
                 "[*Fast* tool](https://a.io) - x\n"
                 "- **[Bold](https://b.io)** - y\n"
                 "- [![b](https://i.io/b.svg)](https://c.io) "
                 "[Badged](https://d.io) - z\n",
                 {{"Fast tool", "T", "General", "x"},
                  {"Bold", "T", "General", "y"},
                  {"Badged", "T", "General", "z"}}},
        ItemCase{"the description as written: code, links, bars, lines",
                 "## T\n- [a](https://a.io) - Reads `a|b` and [c](https://c.io)"
                 "\n  over *two* lines \\| x\n",
                 {{"a", "T", "General",
                   "Reads `a\\|b` and [c](https://c.io) over *two* lines "
                   "\\| x"}}},
        ItemCase{"### under an item-less ##: the ### is the type",
                 "# L\n## Software\n### Analytics\n- [a](https://a.io)\n"
                 "### Backup\n- [b](https://b.io)\n",
                 {{"a", "Analytics", "General", ""},
                  {"b", "Backup", "General", ""}}},
        ItemCase{"## holds most: ### gives the method, a closing ## its type",
                 "## Command Line\n- [a](https://a.io)\n- [b](https://b.io)\n"
                 "### Advanced Console UIs\n- [c](https://c.io)\n"
                 "## Other\n- [d](https://d.io)\n",
                 {{"a", "Command Line", "General", ""},
                  {"b", "Command Line", "General", ""},
                  {"c", "Command Line", "Advanced Console UIs", ""},
                  {"d", "Other", "General", ""}}},
        ItemCase{
            "a few items under a wrapper ## do not make it the type",
            "## Wrapper\n- [w](https://w.io)\n### A\n- [a1](https://a.io/1)"
            "\n- [a2](https://a.io/2)\n- [a3](https://a.io/3)\n"
            "- [a4](https://a.io/4)\n- [a5](https://a.io/5)\n"
            "- [a6](https://a.io/6)\n- [a7](https://a.io/7)\n"
            "- [a8](https://a.io/8)\n- [a9](https://a.io/9)\n"
            "- [a10](https://a.io/10)\n- [a11](https://a.io/11)\n",
            {{"w", "Wrapper", "General", ""},
             {"a1", "A", "General", ""},
             {"a2", "A", "General", ""},
             {"a3", "A", "General", ""},
             {"a4", "A", "General", ""},
             {"a5", "A", "General", ""},
             {"a6", "A", "General", ""},
             {"a7", "A", "General", ""},
             {"a8", "A", "General", ""},
             {"a9", "A", "General", ""},
             {"a10", "A", "General", ""},
             {"a11", "A", "General", ""}}},
        ItemCase{
            "a sub-group bullet names the method",
            "## Ops\n- Orchestration\n  - [k](https://k.io) - x\n"
            "- [l](https://l.io)\n",
            {{"k", "Ops", "Orchestration", "x"}, {"l", "Ops", "General", ""}}},
        ItemCase{"a table of contents and plain bullets are passed over",
                 "# L\n- [Ops](#ops)\n  - [Sub](#sub)\n- plain words\n## Ops\n"
                 "- [k](https://k.io)\n",
                 {{"k", "Ops", "General", ""}}},
        ItemCase{"URLs that stand for their own links are no item",
                 "## T\n- https://a.io - x\n- www.b.io\n- <https://e.io> - y\n"
                 "- [c](https://c.io) - see https://d.io <https://f.io>\n",
                 {{"c", "T", "General", "see https://d.io <https://f.io>"}}},
        ItemCase{"CR LF line ends",
                 "## T\r\n- [a](https://a.io) - x\r\n  y\r\n",
                 {{"a", "T", "General", "x y"}}},
        ItemCase{"lines ended by a CR alone",
                 "## T\r- [a](https://a.io) - x\r  y\r- [b](https://b.io): z\r",
                 {{"a", "T", "General", "x y"}, {"b", "T", "General", "z"}}},
        ItemCase{"heading text as plain text",
                 "## [Web](https://w.io) `tools`\n- [a](https://a.io)\n",
                 {{"a", "Web tools", "General", ""}}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(MarkdownListTest, NamesLinksThatAreNoHttpUrl) {
  MarkdownList list = ReadMarkdownList(
      "## T\n- [Doc](docs/a.md) - x\n- [Mail](mailto:a@b.c)\n"
      "- [a](https://a.io)\n");
  // ASSERT, because the lines below index into the vector and must not run when it is shorter.
  ASSERT_EQ(list.not_linked.size(), 2u);
  EXPECT_EQ(list.not_linked[0].name, "Doc");
  EXPECT_EQ(list.not_linked[0].place.line, 2);
  EXPECT_EQ(list.not_linked[0].place.column, 3);
  EXPECT_EQ(list.not_linked[1].url, "mailto:a@b.c");
  EXPECT_EQ(list.size(), 1u);
}

// A URL standing for its own link is named at its list item: cmark-gfm
// gives the link no place of its own, and a table that the lines after it
// make can take its paragraph's.
TEST(MarkdownListTest, NamesUrlsThatStandForTheirOwnLinks) {
  // The second item has two blanks after its marker, so its link does not start where the others'
  // do; the expected column is still 1, that of the marker.
  MarkdownList list = ReadMarkdownList(
      "## T\n- https://a.io - x\n-  www.b.io\n- <https://e.io> - y\n"
      "- [c](https://c.io)\n");
  ASSERT_EQ(list.not_linked.size(), 3u);
  std::vector<std::string> named;
  for (const ListSkip& skip : list.not_linked) {
    EXPECT_TRUE(skip.bare) << skip.name;
    named.push_back(std::to_string(skip.place.line) + ":" +
                    std::to_string(skip.place.column) + " " + skip.name + " " +
                    skip.url);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"2:1 https://a.io https://a.io",
                                             "3:1 www.b.io http://www.b.io",
                                             "4:1 https://e.io https://e.io"}));
  EXPECT_EQ(list.size(), 1u);
}

TEST(MarkdownListTest, HeadAndFootAroundTheSections) {
  MarkdownList list = ReadMarkdownList(
      "# Awesome\nIntro\n\n## A\n- [a](https://a.io)\n## B\n"
      "- [b](https://b.io)\n## License\nCC0\n");
  EXPECT_EQ(list.head, "# Awesome\nIntro\n\n");
  EXPECT_EQ(list.foot, "## License\nCC0\n");
  // "plain" holds no link, so there are no items, no type heading is found, and head and foot stay
  // empty although the text is not.
  MarkdownList none = ReadMarkdownList("Just text\n- plain\n");
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.head, "");
  EXPECT_EQ(none.foot, "");
}

TEST(MarkdownListTest, PlacesAreOfTheLink) {
  MarkdownList list =
      ReadMarkdownList("## T\n\n- ![b](https://i.io/b) [a](https://a.io)\n");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].place.line, 3);
  // Columns count bytes from 1: the marker and its blank take 1 and 2, the image 3 to 22, a blank
  // 23, so the link's "[" is at 24.
  EXPECT_EQ(list[0].place.column, 24);
}

// Texts where a split before each heading at a line's start could read
// otherwise than the whole: blocks that run on past such a heading, other
// blocks that it ends, definitions that serve the whole text, line ends.
TEST(MarkdownListSectionsTest, ReadAsTheWhole) {
  const char* texts[] = {
      // fenced code holding heading lines and items, closed and not
      "## A\n- [a](https://a.io)\n```\n# not a heading\n- [x](https://x.io)"
      "\n```\n## B\n- [b](https://b.io)\n",
      "## A\n- [a](https://a.io)\n~~~~ sh\n# h\n~~~\n## still code\n~~~~\n"
      "## B\n- [b](https://b.io)\n",
      "## A\n- [a](https://a.io)\n```\n# h\n## B\n- [b](https://b.io)\n",
      "## A\n```\n```\n# B\n````\n```\n# C\n   ````  \n# D\n~~~\n```\n"
      "# E\n    ~~~\n# F\n```\n``` x\n# G\n- [g](https://g.io)\n```\n",
      "## A\n```\n\n\n# B\n- [b](https://b.io)\n",
      "## A\n```\r\ncode\r\n```\r\n# B\r\n```\r\n# C\r\n"
      "- [c](https://c.io)\r\n",
      "## A\n- [a](https://a.io)\n  ```\n# h\n- [x](https://x.io)\n",
      // a fence in a list item or a quote, which the heading ends
      "## A\n- [a](https://a.io)\n  ```\n  code\n# B\n- [b](https://b.io)\n"
      "  ```\n# C\n- [c](https://c.io)\n",
      "## A\n> ```\n> # q\n# B\n- [b](https://b.io)\n",
      // HTML blocks: ended by a blank line, by their end marker, or not
      "## A\n<div>\n# inside\n- [x](https://x.io)\n</div>\n\n## B\n"
      "- [b](https://b.io)\n",
      "## A\n<!--\n\n# comment\n\n-->\n## B\n- [b](https://b.io)\n",
      "## A\n<!--\n\n# B\n- [b](https://b.io)\n\n## C\n-->\n\n# D\n"
      "- [d](https://d.io)\n",
      "## A\n<?\n\n\n# B\n?>\n\n# C\n<pre>\n\n# D\n</pre>\n\n# E\n"
      "- [e](https://e.io)\n",
      "## A\n<div>\n\n# B\n- [b](https://b.io)\n<div>\n  \n# C\n"
      "- [c](https://c.io)\n",
      "## A\n<custom-tag>\n# H\n- [b](https://b.io)\n",
      "## A\n<script>\n# s\n</script>\n# B\n- [b](https://b.io)\n",
      "## A\n- [a](https://a.io)\n<details>\n\n# B\n- [b](https://b.io)\n"
      "</details>\n",
      // setext headings and paragraphs next to ATX ones
      "Section\n-------\n- [a](https://a.io)\n# Top\nText\n===\n"
      "- [b](https://b.io)\nplain\n## C\n- [c](https://c.io)\n",
      // lists, quotes, tables and code blocks that a heading ends
      "## A\n- [a](https://a.io) - first\n# H\n  - [b](https://b.io)\n"
      "- Group\n  - [c](https://c.io)\n## I\n  - [d](https://d.io)\n",
      "## A\n> - [a](https://a.io)\n# H\n> - [b](https://b.io)\n",
      "## A\n| a | b |\n|---|---|\n| [x](https://x.io) | y |\n# H\n"
      "- [b](https://b.io)\n",
      "## A\n    code\n# H\n    - [x](https://x.io)\n",
      "## A\n- [a](https://a.io) - text *open\n# H *close\n"
      "- [b](https://b.io) - **x\n## B** y\n",
      // lines that look like headings and are not, or are at the ends
      "#hashtag\n- [a](https://a.io)\n####### seven\n#\ttab\n"
      "- [b](https://b.io)\n#",
      "# Top\n- [a](https://a.io)\n## A\n- [b](https://b.io) - no line end",
      " # indented\n- [a](https://a.io)\n# H\n\\# escaped\n",
      // definitions that serve the whole text
      "## A\n- [a][r] - by reference\n## B\n[r]: https://r.io\n",
      "## A\n- [a](https://a.io)[^1]\n## B\n[^1]: A note.\n",
      // line ends and bytes
      "## A\r\n- [a](https://a.io) - x\r\n  y\r\n# H\r\n```\r\n# c\r\n"
      "```\r\n- [b](https://b.io)\r\n",
      "## A\r- [a](https://a.io)\r# H\r- [b](https://b.io)\r",
      "## A\r- [a](https://a.io)\r\n# H\n- [b](https://b.io)\r# I\n"
      "- [c](https://c.io)\n",
      "\xEF\xBB\xBF# A\n- [a](https://a.io)\n# B\n- [\0b](https://b.io)\n",
      // links that are no URL and places after several sections
      "# L\n## A\n- [a](a.md)\n### A1\n- [m](mailto:m@x.io)\n## B\n\n\n"
      "- [b](https://b.io)\n",
  };
  for (const char* text : texts) ExpectSectionsReadAsWhole(text);
}

// A text with "]:" is parsed whole in either mode, so comparing the modes cannot show that the
// reference was resolved; this looks at the result. Were the text split before "## B", the first
// piece would hold "[a][r]" without its definition, which is plain text and no item.
TEST(MarkdownListSectionsTest, ADefinitionServesTheWholeText) {
  MarkdownList list = ReadMarkdownList(
      "## A\n- [a][r] - by reference\n## B\n[r]: https://r.io\n");
  ASSERT_EQ(list.size(), 1u);
  // The URL does not stand in the link's own source, so the list keeps its own bytes for it
  // instead of a view of the text.
  EXPECT_EQ(list[0].url, "https://r.io");
}

// Generated lists of the pieces above, in any order and with any line end,
// read alike.
TEST(MarkdownListSectionsTest, GeneratedListsReadAsTheWhole) {
  // Each piece ends in a line feed, so the next one starts at a line's first byte, where a heading
  // can split the text. None holds "]:": a text that drew such a piece would be parsed whole in
  // both modes and compare nothing.
  const char* pieces[] = {
      "# Top\n",         "## Type\n",
      "### Part\n",      "#### Deep\n",
      "Setext\n---\n",   "\n",
      "text\n",          "- [a](https://a.io) - x\n",
      "- Group\n",       "  - [b](https://b.io): y `|` z\n",
      "```\n",           "~~~\n",
      "<div>\n",         "<!--\n",
      "-->\n",           "> quote\n",
      "    code\n",      "| a | b |\n|---|---|\n",
      "- [r](rel.md)\n", "* [c](https://c.io) - *open\n",
      "#tag\n",          "- [a](https://a.io)\n",
  };
  // The fixed seed makes runs with the same standard library draw the same texts, so a failure can
  // be repeated.
  std::mt19937 random(20270103);
  // Both bounds are inclusive, hence the - 1.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Pieces are drawn with repeats, so a fence or comment may stay open across several headings
    // and make the reader join more and more sections.
    for (int i = 0; i < 24; ++i) text += pieces[pick(random)];
    // Of each four rounds, two keep LF, the third (round % 4 == 2) ends lines in CR alone and the
    // fourth in CR LF.
    if (round % 4 >= 2) {
      // CR LF line ends, or a CR alone.
      std::string other;
      for (char c : text) {
        // "x\n" becomes "x\r", and the line feed follows only in the CR LF rounds. With CR alone
        // the text has no line feed to split at, so it is read as a single section.
        if (c == '\n') other += '\r';
        if (c != '\n' || round % 4 == 3) other += c;
      }
      text = other;
    }
    ExpectSectionsReadAsWhole(text);
  }
}

}  // namespace
}  // namespace enlist

#include "enlist/markdown_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace enlist {
namespace {

// name, type, method and description of each item, in order.
std::vector<std::vector<std::string>> Items(std::string_view text) {
  std::vector<std::vector<std::string>> items;
  MarkdownList list = ReadMarkdownList(text);
  for (size_t i = 0; i < list.size(); ++i) {
    ListItem item = list[i];
    items.push_back({std::string(item.name), std::string(item.type),
                     std::string(item.method), std::string(item.description)});
  }
  return items;
}

struct ItemCase {
  const char* label;
  const char* text;
  std::vector<std::vector<std::string>> items;
};

class ItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemTest, ReadsNameTypeMethodAndDescription) {
  EXPECT_EQ(Items(GetParam().text), GetParam().items) << GetParam().label;
}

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
        ItemCase{"CR LF line ends",
                 "## T\r\n- [a](https://a.io) - x\r\n  y\r\n",
                 {{"a", "T", "General", "x y"}}},
        ItemCase{"heading text as plain text",
                 "## [Web](https://w.io) `tools`\n- [a](https://a.io)\n",
                 {{"a", "Web tools", "General", ""}}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(MarkdownListTest, NamesLinksThatAreNoHttpUrl) {
  MarkdownList list = ReadMarkdownList(
      "## T\n- [Doc](docs/a.md) - x\n- [Mail](mailto:a@b.c)\n"
      "- [a](https://a.io)\n");
  ASSERT_EQ(list.not_linked.size(), 2u);
  EXPECT_EQ(list.not_linked[0].name, "Doc");
  EXPECT_EQ(list.not_linked[0].place.line, 2);
  EXPECT_EQ(list.not_linked[0].place.column, 3);
  EXPECT_EQ(list.not_linked[1].url, "mailto:a@b.c");
  EXPECT_EQ(list.size(), 1u);
}

TEST(MarkdownListTest, HeadAndFootAroundTheSections) {
  MarkdownList list = ReadMarkdownList(
      "# Awesome\nIntro\n\n## A\n- [a](https://a.io)\n## B\n"
      "- [b](https://b.io)\n## License\nCC0\n");
  EXPECT_EQ(list.head, "# Awesome\nIntro\n\n");
  EXPECT_EQ(list.foot, "## License\nCC0\n");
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
  EXPECT_EQ(list[0].place.column, 24);
}

}  // namespace
}  // namespace enlist

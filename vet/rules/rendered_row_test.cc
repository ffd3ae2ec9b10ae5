#include "vet/rules/rendered_row.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vet {

namespace {

const char kBadge[] =
    "![](https://img.shields.io/static/v1?label=&message=it's not "
    "github&color=gray)";

// A row of the manual layout, as enlist writes it.
std::string ManualRow(const std::string& name, const std::string& link,
                      const std::string& description = "d") {
  return "| Proxy/MITM  | [" + name + "](" + link + ") |  " + description +
         "|" + kBadge + "|" + kBadge;
}

// What RenderRow is to give: the cells, and the name's link if any.
struct Expected {
  size_t cells;
  bool has_link;
  std::string text;
  std::string target;

  bool operator==(const Expected&) const = default;
};

Expected Rendered(size_t cells, std::string text, std::string target) {
  return Expected{cells, true, std::move(text), std::move(target)};
}

Expected NoLink(size_t cells) { return Expected{cells, false, "", ""}; }

void PrintTo(const Expected& row, std::ostream* out) {
  *out << "{" << row.cells << " cells, "
       << (row.has_link ? "[" + row.text + "](" + row.target + ")"
                        : std::string("no link"))
       << "}";
}

Expected Got(const RenderedRow& rendered) {
  return Expected{rendered.cells, rendered.has_link, std::string(rendered.text),
                  std::string(rendered.target)};
}

Expected Render(std::string_view row) {
  RenderedRow rendered;
  RenderRow(row, &rendered);
  return Got(rendered);
}

Expected RenderByParse(std::string_view row) {
  RenderedRow rendered;
  RenderRowByParse(row, &rendered);
  return Got(rendered);
}

TEST(RenderRowTest, AsGithubShowsIt) {
  const struct {
    std::string row;
    Expected rendered;
  } kCases[] = {
      {ManualRow("ffuf", "https://github.com/ffuf/ffuf"),
       Rendered(5, "ffuf", "https://github.com/ffuf/ffuf")},
      {"| Proxy/MITM | [bat](https://github.com/sharkdp/bat) | A cat | "
       "![](https://img.shields.io/github/stars/sharkdp/bat) | "
       "![](https://img.shields.io/github/languages/top/sharkdp/bat) |",
       Rendered(5, "bat", "https://github.com/sharkdp/bat")},
      // A name that closes the link and opens another: GitHub links "a"
      // to the name's target.
      {ManualRow("a](https://evil.example/)[", "https://real.example/"),
       Rendered(5, "a", "https://evil.example/")},
      // A backslash at the name's end escapes its "]": no link.
      {ManualRow("tool\\", "https://real.example/"), NoLink(5)},
      // A backslash at the description's end escapes the next bar.
      {ManualRow("d", "https://x.example/", "desc\\"),
       Rendered(4, "d", "https://x.example/")},
      {ManualRow("bar|name", "https://b.example/"), NoLink(6)},
      {ManualRow("bar\\|name", "https://b.example/"),
       Rendered(5, "bar|name", "https://b.example/")},
      // What Markdown reads in a name or a target.
      {ManualRow("*nix_tool*", "https://x.example/"),
       Rendered(5, "nix_tool", "https://x.example/")},
      {ManualRow("wpa_supplicant_2", "https://x.example/a_b"),
       Rendered(5, "wpa_supplicant_2", "https://x.example/a_b")},
      {ManualRow("_a_b", "https://x.example/"),
       Rendered(5, "_a_b", "https://x.example/")},
      {ManualRow("a _b_", "https://x.example/"),
       Rendered(5, "a b", "https://x.example/")},
      {ManualRow("AT&amp;T `cli`", "https://x.example/a&amp;b"),
       Rendered(5, "AT&T cli", "https://x.example/a&b")},
      {ManualRow("a", "https://x.example/\\_y \"title\""),
       Rendered(5, "a", "https://x.example/_y")},
      {ManualRow("a", "https://x.example/(b)"),
       Rendered(5, "a", "https://x.example/(b)")},
      // Not a link, but the autolink extension links the URL.
      {ManualRow("a", "https://x.example/ b"),
       Rendered(5, "https://x.example/", "https://x.example/")},
      {ManualRow("tool (beta) 2", "https://x.example/"),
       Rendered(5, "tool (beta) 2", "https://x.example/")},
      {ManualRow("[a]", "https://x.example/"),
       Rendered(5, "[a]", "https://x.example/")},
      {ManualRow("", ""), Rendered(5, "", "")},
      {ManualRow("caf\xc3\xa9 2.0 + C#, x/y", "https://x.example/caf\xc3\xa9"),
       Rendered(5, "caf\xc3\xa9 2.0 + C#, x/y",
                "https://x.example/caf\xc3\xa9")},
      // Escaped bars and backslashes elsewhere in the row.
      {"| T\\| M | [x](y) | a \\\\| b | c\\ | d |", Rendered(5, "x", "y")},
      {"| T\\|M  | [x](y) |  d|e|f", Rendered(5, "x", "y")},
      {"| T/M | [x](y) | a \\\\| b | c\\ | d |", Rendered(5, "x", "y")},
      {"| T/M | [x](y) | a \\| b \\\\\\| c | d | e |", Rendered(5, "x", "y")},
      {"", NoLink(0)},
      {"| a | b |", NoLink(2)},
      {"| a | [x](y) | c | d | e | f | g |", Rendered(7, "x", "y")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Render(c.row), c.rendered);
    // The shortcut, where it is taken, reads as the parse does.
    EXPECT_EQ(RenderByParse(c.row), c.rendered);
  }
}

// A row of more bars than a table's head may have: counted all the same,
// in a time that a list of such rows can afford.
TEST(RenderRowTest, ARowOfManyBars) {
  std::string row = "| a | [x](y) |" + std::string(10000, '|');
  EXPECT_EQ(Render(row).cells, 10002u);
  EXPECT_EQ(RenderByParse("| a | [x](y) |" + std::string(10000, 'a') +
                          std::string(10000, '|'))
                .cells,
            10002u);
  // Bars after a backslash split nothing.
  std::string escaped = "| a | [x](y) | b | c | d";
  for (int i = 0; i < 10000; ++i) escaped += "\\|";
  EXPECT_EQ(Render(escaped), Rendered(5, "x", "y"));
}

}  // namespace
}  // namespace vet

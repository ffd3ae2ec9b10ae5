#include "row/read.h"

#include <gtest/gtest.h>

#include <string>

namespace row {
namespace {

// The two layouts that enlist writes.
constexpr char kRepositoryRow[] =
    "| Scanner/XSS | [tool](https://github.com/o/tool) | Finds XSS | "
    "![](https://img.shields.io/github/stars/o/tool) | "
    "![](https://img.shields.io/github/languages/top/o/tool) |";
constexpr char kManualRow[] =
    "| Scanner/XSS  | [tool](https://x.org/tool) |  Finds XSS"
    "|![](https://img.shields.io/static/v1?label=&message=it's not "
    "github&color=gray)|![](https://img.shields.io/static/v1?label=&message="
    "it's not github&color=gray)";

TEST(BeginsWithGroupTest, Table) {
  struct Case {
    const char* row;
    const char* type;
    const char* method;
    bool begins;
  } cases[] = {
      {kRepositoryRow, "Scanner", "XSS", true},
      {kManualRow, "Scanner", "XSS", true},
      {"| Scanner/XSS|x", "Scanner", "XSS", true},
      {kRepositoryRow, "Scanner", "XS", false},  // a longer method follows
      {kRepositoryRow, "scanner", "XSS", false},
      {"| Scanner/XSS", "Scanner", "XSS", false},  // nothing after it
      {"|Scanner/XSS |", "Scanner", "XSS", false},
      {"| / | x", "", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BeginsWithGroup(c.row, c.type, c.method), c.begins)
        << c.row << " / " << c.type << "/" << c.method;
  }
}

TEST(FirstLinkTest, Table) {
  struct Case {
    const char* row;
    const char* name;
    bool found;
    const char* text;
    const char* target;
  } cases[] = {
      {kRepositoryRow, "tool", true, "tool", "https://github.com/o/tool"},
      {kManualRow, "tool", true, "tool", "https://x.org/tool"},
      {kManualRow, "other", true, "tool", "https://x.org/tool"},
      {"| T/M | [a]b](https://x.org/(1)) | d |", "a]b", true, "a]b",
       "https://x.org/(1)"},
      {"| T/M | ![](https://badge) [n](u) |", "n", true, "n", "u"},
      {"| T/M | n | ![](https://badge) |", "n", false, "", ""},
      {"| T/M | [n](u", "n", false, "", ""},
      {"| T/M | [n] (u) |", "n", false, "", ""},
  };
  for (const Case& c : cases) {
    RowLink link = FirstLink(c.row, c.name);
    EXPECT_EQ(link.found, c.found) << c.row;
    EXPECT_EQ(link.text, c.text) << c.row;
    EXPECT_EQ(link.target, c.target) << c.row;
  }
}

TEST(CountCellsTest, Table) {
  struct Case {
    const char* row;
    size_t cells;
  } cases[] = {
      {kRepositoryRow, 5},
      {kManualRow, 5},
      {"| a | b | c | d | e |", 5},
      {"a | b | c | d | e", 5},
      {"  | a | b | c | d | e |  ", 5},
      {"| a|b | c | d | e | f |", 6},
      {"| a\\|b | c | d | e | f |", 5},
      {"| a\\\\|b | c | d | e |", 4},  // any backslash keeps the bar text
      {"\\| a | b | c | d | e |", 5},  // so the first bar is text
      {"| a | b | c | d | e \\|", 5},  // the last bar is text
      {"|", 1},
      {"", 0},
      {" \t", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountCells(c.row), c.cells) << c.row;
  }
}

}  // namespace
}  // namespace row

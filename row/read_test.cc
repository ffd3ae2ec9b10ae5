#include "row/read.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "row/compose.h"
#include "web/url.h"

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

TEST(DescriptionCellTest, Table) {
  struct Case {
    const char* label;
    std::string row;
    const char* description;  // nullptr: none
    const char* name = "n";
  } cases[] = {
      {"repository layout", kRepositoryRow, "Finds XSS", "tool"},
      {"manual layout", kManualRow, "Finds XSS", "tool"},
      {"composed, repository layout",
       RepositoryRow({"T", "M", "n", "https://github.com/o/n", "asdf"}, "/o/n",
                     "https://b.test"),
       "asdf"},
      {"composed, manual layout",
       ManualRow({"T", "M", "n", "https://x.org", "asdf"}, "https://b.test"),
       "asdf"},
      {"empty", "| T/M | [n](u) |  | b | c |", ""},
      {"empty in the manual layout", "| T/M  | [n](u) |  |![](b)|![](c)", ""},
      {"blanks and tabs around it dropped", "| T/M | [n](u) | \t a b \t| x |",
       "a b"},
      {"an escaped bar is text", "| T/M | [n](u) | a \\| b | x |", "a \\| b"},
      {"a bar in the link's text or target ends no cell",
       "| T/M | [a|b](https://x.org/|) | d | x |", "d", "a|b"},
      {"more in the link's cell", "| T/M | [n](u) and more | d | x |", "d"},
      {"the last cell runs to the end of the row", "| T/M | [n](u) | d", "d"},
      {"nothing after the link", "| T/M | [n](u)", nullptr},
      {"no link", "| T/M | n | d | x | y |", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> got =
        DescriptionCell(c.row, FirstLink(c.row, c.name));
    if (c.description == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.label;
    } else {
      EXPECT_EQ(got, c.description) << c.label;
    }
  }
}

TEST(HasRepositoryBadgesTest, Table) {
  struct Case {
    std::string row;
    bool badges;
  } cases[] = {
      {kRepositoryRow, true},
      {kManualRow, false},
      {RepositoryRow({"T", "M", "", "https://github.com/cozy/", "d"}, "/cozy/",
                     "https://b.test"),
       true},
      {RepositoryRow({"T", "M", "", "https://github.com", "d"}, "",
                     "https://b.test"),
       true},
      {"| T/M | [n](u) | d | ![](https://b.test/github/languages/top/o/r) |",
       true},
      {"| T/M | [n](https://x.org/github/stars/o/r) | d | x | y |", false},
      {"| T/M | [n](u) | d | ![](https://b.test/a/github/stars/o/r) | y |",
       false},
      {"| T/M | [n](u) | d | ![](https://b.test/github/starship) | y |", false},
      {"| T/M | [n](u) | d | ![](/github/stars/o/r) | y |", false},
      {"| T/M | [n](u) | ![x | y |", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasRepositoryBadges(c.row), c.badges) << c.row;
  }
}

// Every row that the two layouts compose reads back as its fields, whatever
// the fields hold.
TEST(ReadComposedRowTest, ReadsBackWhatEitherLayoutComposed) {
  const RowFields kFields[] = {
      {"Scanner", "XSS", "tool", "https://github.com/o/tool", "Finds XSS"},
      {"", "", "", "", ""},
      {"T", "M", "a](b", "https://github.com/o/a(b)/tree/x) | y",
       "d ) | ![](x"},
      {"T", "M", "n", "https://x.org/p", "q) |  line\nend | ![](z)|![](z)"},
      {"[T]", "M/N", "n", "https://github.com/o/r?q=1#f", "d: e: f"},
  };
  for (const RowFields& fields : kFields) {
    SCOPED_TRACE(fields.name + " " + fields.link + " " + fields.description);
    web::ParsedUrl url;
    ASSERT_TRUE(web::ParseUrl(fields.link, &url).ok());
    const std::string rows[] = {
        RepositoryRow(fields, url.path, "https://badges.test"),
        ManualRow(fields, "https://badges.test")};
    for (const std::string& row : rows) {
      SCOPED_TRACE(row);
      std::optional<RowFields> read =
          ReadComposedRow(row, fields.type, fields.method, fields.name);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->link, fields.link);
      EXPECT_EQ(read->description, fields.description);
      EXPECT_EQ(read->name, fields.name);
    }
  }
}

TEST(ReadComposedRowTest, TakesAnyBadgeServiceAndTheOldMessage) {
  std::optional<RowFields> read =
      ReadComposedRow(kManualRow, "Scanner", "XSS", "tool");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->link, "https://x.org/tool");
  EXPECT_EQ(read->description, "Finds XSS");
  read = ReadComposedRow(kRepositoryRow, "Scanner", "XSS", "tool");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->link, "https://github.com/o/tool");
  EXPECT_EQ(read->description, "Finds XSS");
}

TEST(ReadComposedRowTest, RefusesARowOfNeitherLayout) {
  const struct {
    const char* name;
    std::string row;
    std::string type = "Scanner";
    std::string method = "XSS";
    std::string entry = "tool";
  } kCases[] = {
      {"another type", kRepositoryRow, "Recon"},
      {"another method", kManualRow, "Scanner", "XS"},
      {"another name", kRepositoryRow, "Scanner", "XSS", "tool2"},
      {"written by hand", "| Scanner/XSS | [tool](https://x.org) | d |"},
      {"badges of another path",
       "| Scanner/XSS | [tool](https://github.com/o/tool) | d | "
       "![](https://b.test/github/stars/o/other) | "
       "![](https://b.test/github/languages/top/o/other) |"},
      {"one badge",
       "| Scanner/XSS | [tool](https://github.com/o/tool) | d | "
       "![](https://b.test/github/languages/top/o/tool) |"},
      {"two badges that differ",
       "| Scanner/XSS  | [tool](https://x.org) |  d"
       "|![](https://b.test/static/v1?label=&message=it's%20not%20github&"
       "color=gray)|![](https://c.test/static/v1?label=&message=it's%20not%20"
       "github&color=gray)"},
      {"another message",
       "| Scanner/XSS  | [tool](https://x.org) |  d"
       "|![](https://b.test/static/v1?label=&message=hi&color=gray)"
       "|![](https://b.test/static/v1?label=&message=hi&color=gray)"},
      {"a repository row with a trailing blank",
       std::string(kRepositoryRow) + " "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadComposedRow(c.row, c.type, c.method, c.entry));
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

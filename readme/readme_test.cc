#include "readme/readme.h"

#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "row/header.h"

namespace readme {
namespace {

const std::string_view kTableHeader = row::TableHeader(row::LineEnd::kCrLf);

// The pieces of a document joined with nothing between them, as a file
// written from them holds them.
std::string Concatenate(std::span<const std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

// The table text of `groups` as one string.
std::string BuildTableText(const GroupTable& groups) {
  return Concatenate(Document(groups).table());
}

TEST(BuildTableTextTest, EmptyGroupsGiveTheHeaderAlone) {
  EXPECT_EQ(BuildTableText({}), kTableHeader);
}

TEST(BuildTableTextTest, GroupsThenNamesInByteOrder) {
  // Group keys that share the beginning "T": the "/" after the type takes
  // part, so bytes below it (blank, "-", ".") sort before "T/...", digits,
  // capitals, "_" and small letters after it.
  // The groups come in key order, as the grouping makes them.
  GroupTable groups;
  for (const char* key : {"S/z", "T x/m", "T-x/m", "T.x/m", "T/a", "T/m",
                          "T0/m", "T_/m", "Ta/m", "U/a"}) {
    groups.push_back({key, {{"n", MakeText(key)}}});
  }
  // Within a group: capitals before small letters, a prefix first.
  groups[5].entries = {{"b", MakeText("T/m b")},
                       {"Zed", MakeText("T/m Zed")},
                       {"ab", MakeText("T/m ab")},
                       {"a", MakeText("T/m a")},
                       {"B", MakeText("T/m B")}};
  const std::vector<std::string> want = {
      "S/z",   "T x/m",  "T-x/m", "T.x/m", "T/a",  "T/m B", "T/m Zed",
      "T/m a", "T/m ab", "T/m b", "T0/m",  "T_/m", "Ta/m",  "U/a"};
  std::string expected(kTableHeader);
  for (const std::string& row : want) expected += row + "\r\n";
  EXPECT_EQ(BuildTableText(groups), expected);
}

TEST(BuildTableTextTest, RowsAreCopiedVerbatim) {
  GroupTable groups = {
      {"/",
       {{"empty", MakeText("")}, {"odd", MakeText("| a\rb | \"q\" & <x> |")}}}};
  EXPECT_EQ(BuildTableText(groups),
            std::string(kTableHeader) + "\r\n| a\rb | \"q\" & <x> |\r\n");
}

TEST(DocumentTest, TemplatesAroundTheTableWithNothingBetween) {
  GroupTable groups = {{"T/m", {{"n", MakeText("|t|")}}}};
  Document document(groups);
  const std::string table = std::string(kTableHeader) + "|t|\r\n";
  EXPECT_EQ(Concatenate(document.table()), table);
  EXPECT_EQ(Concatenate(document.Join("head\n", "foot")),
            "head\n" + table + "foot");
  EXPECT_EQ(Concatenate(document.Join("", "")), table);
  EXPECT_EQ(Concatenate(document.table()), table);
}

// Made from the order of the groups alone, the document is that of the
// group table: the groups by key ("/" after the type takes part), each
// group's entries by name.
TEST(DocumentTest, OfEntriesIsTheDocumentOfTheirGroupTable) {
  const std::vector<std::vector<catalog::EntryView>> lists = {
      {},
      {{"a", "T", "|a|", "m"},
       {"b", "T x", "|b|", "m"},
       {"c", "T", "|c|", "a"},
       {"d", "T", "|d|", "m"},
       {"e", "T-x", "", "m"},
       {"f", "T", "|f|", "a"},
       {"g", "", "|g|", ""}},
  };
  for (const std::vector<catalog::EntryView>& entries : lists) {
    std::ostringstream lines;
    GroupTable groups = GroupEntries(entries, lines);
    EXPECT_EQ(Concatenate(Document(entries).Join("h", "f")),
              Concatenate(Document(groups).Join("h", "f")))
        << entries.size();
  }
}

}  // namespace
}  // namespace readme

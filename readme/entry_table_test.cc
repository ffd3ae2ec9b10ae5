#include "readme/entry_table.h"

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace readme {
namespace {

// A new value holding `table`, nested as the grouping nests its groups.
ValuePtr MakeTable(Table table) {
  return std::make_shared<Value>(Value{std::move(table)});
}

// The value of `key` in `table`, or nullptr when the table lacks the key.
const ValuePtr* Find(const Table& table, std::string_view key) {
  for (const TableEntry& entry : table) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

std::string Printed(const Table& table) {
  std::ostringstream out;
  PrintTable(table, out);
  return out.str();
}

TEST(MergeKeysTest, AddsRightsKeysByReferenceAndReturnsLeft) {
  Table left = {{"b", MakeText("row b")}};
  Table right = {{"a", MakeText("row a")}, {"c", MakeText("row c")}};
  Table& merged = MergeKeys(left, right);

  EXPECT_EQ(&merged, &left);
  EXPECT_EQ(Printed(left), "map[a:row a b:row b c:row c]");
  // The values are stored, not copied: both tables hold the same objects.
  EXPECT_EQ(Find(left, "a")->get(), Find(right, "a")->get());
  EXPECT_EQ(Find(left, "c")->get(), Find(right, "c")->get());
  EXPECT_EQ(Printed(right), "map[a:row a c:row c]");
}

TEST(MergeKeysTest, KeysThatFollowLeftsAreAddedAtTheEnd) {
  // A group gaining its next entry in name order; and the boundary case
  // where right's first key is left's last, which is a conflict.
  Table left = {{"a", MakeText("1")}, {"b", MakeText("2")}};
  Table right = {{"c", MakeText("3")}, {"d", MakeText("4")}};
  MergeKeys(left, right);
  EXPECT_EQ(Printed(left), "map[a:1 b:2 c:3 d:4]");
  EXPECT_EQ(Find(left, "d")->get(), Find(right, "d")->get());
  EXPECT_EQ(Printed(right), "map[c:3 d:4]");

  Table overlap = {{"d", MakeText("old")}, {"e", MakeText("5")}};
  MergeKeys(left, overlap);
  EXPECT_EQ(Printed(left), "map[a:1 b:2 c:3 d:4 e:5]");
}

TEST(MergeKeysTest, EmptySides) {
  Table left;
  Table right = {{"x", MakeText("1")}, {"y", MakeText("2")}};
  MergeKeys(left, right);
  EXPECT_EQ(Printed(left), "map[x:1 y:2]");

  Table none;
  MergeKeys(left, none);
  EXPECT_EQ(Printed(left), "map[x:1 y:2]");
}

TEST(MergeKeysTest, MergesNestedTablesInPlace) {
  ValuePtr left_group = MakeTable({{"x", MakeText("1")}});
  ValuePtr right_group =
      MakeTable({{"w", MakeText("0")}, {"y", MakeText("2")}});
  Table left = {{"g", left_group}};
  Table right = {{"g", right_group}, {"h", MakeText("3")}};
  MergeKeys(left, right);

  EXPECT_EQ(Find(left, "g")->get(), left_group.get())
      << "nested table replaced";
  EXPECT_EQ(Printed(left), "map[g:map[w:0 x:1 y:2] h:3]");
  EXPECT_EQ(Printed(right), "map[g:map[w:0 y:2] h:3]");
}

TEST(MergeKeysTest, SharedNestedTableMergesWithItself) {
  // After a first merge both tables hold the same nested table; merging
  // them again must neither change it nor read entries it has moved.
  ValuePtr shared = MakeTable({{"x", MakeText("1")}, {"y", MakeText("2")}});
  Table left;
  Table right = {{"g", shared}};
  MergeKeys(left, right);
  ASSERT_EQ(Find(left, "g")->get(), shared.get());
  MergeKeys(left, right);
  EXPECT_EQ(Printed(left), "map[g:map[x:1 y:2]]");
  MergeKeys(left, left);
  EXPECT_EQ(Printed(left), "map[g:map[x:1 y:2]]");
}

TEST(MergeKeysTest, ConflictKeepsLeftsValue) {
  struct Case {
    const char* name;
    ValuePtr left;
    ValuePtr right;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"text over text", MakeText("new"), MakeText("old"), "map[k:new]"},
      {"text over table", MakeText("new"), MakeTable({{"a", MakeText("1")}}),
       "map[k:new]"},
      {"table over text", MakeTable({{"a", MakeText("1")}}), MakeText("old"),
       "map[k:map[a:1]]"},
      {"absent over table", nullptr, MakeTable({{"a", MakeText("1")}}),
       "map[k:<nil>]"},
      {"text over absent", MakeText("new"), nullptr, "map[k:new]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table left = {{"k", c.left}};
    Table right = {{"k", c.right}};
    const std::string right_before = Printed(right);
    MergeKeys(left, right);
    EXPECT_EQ(Printed(left), c.want);
    EXPECT_EQ(Printed(right), right_before);
  }
}

TEST(PrintTableTest, PrintedForm) {
  struct Case {
    const char* name;
    Table table;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "map[]"},
      {"capitals first, rows verbatim",
       {{"a", MakeText("| x | [a](u) |")}, {"B", MakeText("| y:z |")}},
       "map[B:| y:z | a:| x | [a](u) |]"},
      {"bytes, not letters",
       {{"b", MakeText("2")},
        {"", MakeText("")},
        {"\xC3\xA9", MakeText("3")},
        {"_", MakeText("1")}},
       "map[: _:1 b:2 \xC3\xA9:3]"},
      {"a prefix first",
       {{"ab", MakeText("2")}, {"a", MakeText("1")}},
       "map[a:1 ab:2]"},
      {"nested and absent",
       {{"g", MakeTable({{"n", MakeText("r")}, {"m", MakeTable({})}})},
        {"z", nullptr}},
       "map[g:map[m:map[] n:r] z:<nil>]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printed(c.table), c.want);
  }
}

}  // namespace
}  // namespace readme

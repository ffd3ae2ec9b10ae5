#include "json/sorted_members.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace json {
namespace {

// A named item and where it stood in the text.
using Item = std::pair<std::string, int>;

std::string_view NameOf(const Item& item) { return item.first; }

// The items of `names`, numbered in text order.
std::vector<Item> Numbered(const std::vector<std::string>& names) {
  std::vector<Item> items;
  for (const std::string& name : names) {
    items.emplace_back(name, static_cast<int>(items.size()));
  }
  return items;
}

// Sixteen items and fewer are sorted one way, more another: each case runs
// as it stands and again with a long ascending run of other names after it.
std::vector<std::string> Padded(std::vector<std::string> names) {
  for (int i = 0; i < 40; ++i)
    names.push_back("\xff\xff" + std::to_string(100 + i));
  return names;
}

TEST(SortKeepingLast, SortsByUnsignedBytesAndKeepsTheLastOfEachName) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::vector<Item> kept;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"in order", {"a", "b", "c"}, {{"a", 0}, {"b", 1}, {"c", 2}}},
      {"a record as a store writes it",
       {"Type", "Data", "Method"},
       {{"Data", 1}, {"Method", 2}, {"Type", 0}}},
      {"repeated name, the last counts",
       {"b", "a", "b", "a", "b"},
       {{"a", 3}, {"b", 4}}},
      {"repeated in order", {"a", "a"}, {{"a", 1}}},
      {"a prefix first", {"ab", "a", ""}, {{"", 2}, {"a", 1}, {"ab", 0}}},
      {"bytes compare unsigned",
       {"\xff", "z", "\x01"},
       {{"\x01", 2}, {"z", 1}, {"\xff", 0}}},
  };
  for (const Case& c : cases) {
    for (bool padded : {false, true}) {
      std::vector<Item> items = Numbered(padded ? Padded(c.names) : c.names);
      std::vector<Item> expected = c.kept;
      if (padded) {
        std::vector<Item> padding = Numbered(Padded(c.names));
        for (size_t i = c.names.size(); i < padding.size(); ++i) {
          expected.push_back(padding[i]);
        }
      }
      items.erase(SortKeepingLast(items.begin(), items.end(), NameOf),
                  items.end());
      EXPECT_EQ(items, expected) << c.label << (padded ? ", padded" : "");
    }
  }
}

TEST(SortByName, KeepsEveryItemAndEqualNamesInTextOrder) {
  for (bool padded : {false, true}) {
    std::vector<std::string> names = {"b", "a", "b", "a", "b"};
    std::vector<Item> items = Numbered(padded ? Padded(names) : names);
    SortByName(items.begin(), items.end(), NameOf);
    std::vector<Item> front(items.begin(), items.begin() + 5);
    EXPECT_EQ(front, (std::vector<Item>{
                         {"a", 1}, {"a", 3}, {"b", 0}, {"b", 2}, {"b", 4}}))
        << padded;
    EXPECT_EQ(items.size(), padded ? 45u : 5u);
  }
}

TEST(NamesAscending, IsStrict) {
  auto ascending = [](std::vector<std::string> names) {
    std::vector<Item> items = Numbered(names);
    return NamesAscending(items.begin(), items.end(), NameOf);
  };
  EXPECT_TRUE(ascending({}));
  EXPECT_TRUE(ascending({"a", "ab", "b"}));
  EXPECT_FALSE(ascending({"a", "a"}));
  EXPECT_FALSE(ascending({"b", "a"}));
}

}  // namespace
}  // namespace json

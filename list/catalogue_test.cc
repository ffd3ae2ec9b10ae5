/*
 * Gives LoadCatalogue whole texts of data.json and checks the three things it can return: entries,
 * problems of single entries, or one message for a text that is no catalogue. The texts take both
 * ways through the loader, the reading in place for records of strings alone and the general
 * decoder for the rest. The first test counts entries and compares messages; the second compares
 * the entries' fields and expects the same from both ways.
 */
#include "list/catalogue.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace list {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(LoadCatalogueTest, TextsAndWhatIsWrongWithThem) {
  struct Case {
    const char* name;
    std::string text;
    size_t entries;
    // In entry-name order, which the comparison below insists on; one entry may give several, as
    // "b" does with its Type and its missing Method.
    std::vector<std::string> problems;
    std::string no_catalogue = "";
  };
  const std::string good =
      R"({"n": {"Type": "T", "Data": "r", "Method": "m"}})";
  // Columns count from 1. `good` is 48 bytes long, so a character after it stands at column 49. In
  // the nested text the object is level 1 and the arrays start at column 7, so the 1000th bracket,
  // at column 1006, opens level 1001.
  const std::vector<Case> cases = {
      {"empty", "", 0, {}},
      {"white space", " \r\n\t\n", 0, {}},
      {"empty object", "{}", 0, {}},
      {"one record", good, 1, {}},
      {"further members are fine",
       R"({"n": {"Type": "T", "Data": "r", "Method": "m", "x": [1, null]}})",
       1,
       {}},
      {"null", "null", 0, {}, "data.json: the top level is not an object"},
      {"array", " [1, 2]", 0, {}, "data.json: the top level is not an object"},
      {"cut short",
       R"({"n": {"Type": "T")",
       0,
       {},
       "data.json:1:19: unexpected end of the text"},
      {"stray character after the object",
       good + "x",
       0,
       {},
       "data.json:1:49: unexpected text after the top-level value"},
      {"byte-order mark",
       "\xEF\xBB\xBF{}",
       0,
       {},
       "data.json:1:1: a byte-order mark is not allowed"},
      {"nested past the limit",
       "{\"n\": " + std::string(1000, '[') + std::string(1000, ']') + "}",
       0,
       {},
       "data.json:1:1006: nested deeper than 1000 levels"},
      {"entries of other shapes",
       R"({"a": "text", "b": {"Type": 1, "Data": "r"},)"
       R"( "c": {"Type": "T", "Data": "r", "Method": null}})",
       0,
       {R"(entry "a": is not an object)", R"(entry "b": Type is not a string)",
        R"(entry "b": has no Method)", R"(entry "c": Method is not a string)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadCatalogue changes the text it is given, so each case works on a copy.
    std::string text = c.text;
    PublishableEntries loaded = LoadCatalogue(&text);
    EXPECT_EQ(loaded.entries.size(), c.entries);
    EXPECT_THAT(loaded.problems, ElementsAreArray(c.problems));
    EXPECT_EQ(loaded.no_catalogue, c.no_catalogue);
  }
}

TEST(LoadCatalogueTest, EntriesInNameOrderWithTheirLastOccurrence) {
  // Hand-edited texts: names out of order, a repeated name, escapes, CR LF
  // and tabs; the second also has a member of another kind, which takes the
  // general decoder. Both must give the same entries.
  const std::string records =
      "{\r\n\t\"b\": {\"Method\": \"m\", \"Type\": \"T\", \"Data\": "
      "\"old\"},\r\n"
      "\t\"a\": {\"Data\": \"x \\u0026 y\", \"Type\": \"T\\/U\", \"Method\": "
      "\"\"},\r\n"
      "\t\"b\": {\"Type\": \"T\", \"Data\": \"new\", \"Method\": \"m\"";
  // `records` stops inside the last record, so that one text can close it at once and the other
  // can first add a number, which is not a string.
  for (const std::string& text :
       {records + "}}", records + ", \"Stars\": 5}}"}) {
    SCOPED_TRACE(text);
    // Must outlive `loaded`, whose entries may be views into it.
    std::string loaded_text = text;
    PublishableEntries loaded = LoadCatalogue(&loaded_text);
    ASSERT_THAT(loaded.problems, IsEmpty());
    // Three members, but "b" is given twice. The check is fatal because the lines below index both
    // entries.
    ASSERT_EQ(loaded.entries.size(), 2u);
    const catalog::EntryView& a = loaded.entries[0];
    const catalog::EntryView& b = loaded.entries[1];
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.type, "T/U");
    EXPECT_EQ(a.data, "x & y");
    // An empty string is still a string, so the entry is accepted.
    EXPECT_EQ(a.method, "");
    EXPECT_EQ(b.name, "b");
    EXPECT_EQ(b.data, "new");
  }
}

}  // namespace
}  // namespace list

/*
 * Feeds small catalogues and link lists to ChangedEntries and NewLinks and compares the flags,
 * without running git. The expected vectors go by position, so the catalogue test relies on the
 * order in which LoadEntries leaves the entries.
 */
#include "vet/scope/changed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

// Builds one catalogue member as JSON text. The arguments are not escaped, so they must hold no
// quote or backslash.
std::string Member(const std::string& name, const std::string& type,
                   const std::string& data, const std::string& method) {
  return "\"" + name + "\": {\"Type\": \"" + type + "\", \"Data\": \"" + data +
         "\", \"Method\": \"" + method + "\"}";
}

TEST(ChangedEntriesTest, NewOrDifferingInTypeDataOrMethod) {
  list::LoadedEntries now;
  list::LoadEntries("{" + Member("data", "T", "new row", "M") + ", " +
                        Member("method", "T", "row", "M2") + ", " +
                        Member("new", "T", "row", "M") + ", " +
                        "\"shape\": 1, " + Member("same", "T", "row", "M") +
                        ", " + Member("type", "T2", "row", "M") + ", " +
                        Member("was shape", "T", "row", "M") + "}",
                    &now, "github.com");
  // "gone" exists only here and must add no flag. "shape" has the value 1 both times and still
  // counts as changed, because an entry of another shape is not compared.
  std::string then = "{" + Member("data", "T", "row", "M") + ", " +
                     Member("gone", "T", "row", "M") + ", " +
                     Member("method", "T", "row", "M") + ", " +
                     Member("same", "T", "row", "M") + ", " + "\"shape\": 1, " +
                     Member("type", "T", "row", "M") + ", \"was shape\": [] }";
  // In name order: data, method, new, same, shape, type, was shape.
  ASSERT_EQ(now.entries.size(), 7u);
  // Only "same", at index 3, is shaped on both sides with equal fields.
  EXPECT_EQ(ChangedEntries(now, then),
            (std::vector<bool>{true, true, true, false, true, true, true}));
}

TEST(ChangedEntriesTest, EveryEntryAgainstNoCatalogue) {
  list::LoadedEntries now;
  list::LoadEntries("{" + Member("a", "T", "row", "M") + "}", &now,
                    "github.com");
  // An empty text, a blank one, an array and two objects cut short: none is a complete JSON
  // object.
  for (const char* then : {"", " \n", "[]", "{", "{\"a\": "}) {
    EXPECT_EQ(ChangedEntries(now, then), std::vector<bool>{true}) << then;
  }
}

TEST(NewLinksTest, DestinationsNotThereBefore) {
  std::vector<TemplateLink> now = {{"f.md", {1, 1}, "https://a.org"},
                                   {"f.md", {2, 1}, "https://b.org"},
                                   {"f.md", {3, 1}, "https://a.org"}};
  std::vector<TemplateLink> then = {{"f.md", {9, 9}, "https://a.org"}};
  EXPECT_EQ(NewLinks(now, then), (std::vector<bool>{false, true, false}));
  // Links are not compared with each other: against an empty list, both copies of the first
  // destination are new.
  EXPECT_EQ(NewLinks(now, {}), (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace vet

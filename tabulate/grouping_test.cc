#include "tabulate/grouping.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tabulate/fd_output.h"

namespace tabulate {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

catalog::JsonValue Record(const char* type, const char* data,
                          const char* method) {
  return catalog::JsonObject{
      {"Data", data}, {"Method", method}, {"Type", type}};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Printed(const GroupTable& groups) {
  std::ostringstream out;
  PrintGroupTable(groups, out);
  return out.str();
}

TEST(GroupEntriesTest, PrintsEachGroupBeforeTheEntryJoins) {
  catalog::JsonObject catalogue = {
      {"alpha", Record("Scanner", "| row alpha |", "XSS")},
      {"beta", Record("Scanner", "| row beta |", "XSS")},
      {"gamma", Record("Scanner", "| row gamma |", "XSS")},
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(std::move(catalogue), out);

  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "map[alpha:| row alpha |]",
                          "map[alpha:| row alpha | beta:| row beta |]"));
  EXPECT_EQ(Printed(groups),
            "map[Scanner/XSS:map[alpha:| row alpha | beta:| row beta | "
            "gamma:| row gamma |]]");
}

TEST(GroupEntriesTest, VisitsGroupByGroup) {
  catalog::JsonObject catalogue = {
      {"a", Record("T", "ra", "one")},
      {"b", Record("T", "rb", "two")},
      {"c", Record("T", "rc", "one")},
      {"d", Record("T", "rd", "two")},
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(std::move(catalogue), out);
  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "map[a:ra]", "<nil>", "map[b:rb]"));
  EXPECT_EQ(Printed(groups), "map[T/one:map[a:ra c:rc] T/two:map[b:rb d:rd]]");
}

TEST(GroupEntriesTest, GroupKeyIsTypeSlashMethodByBytes) {
  catalog::JsonObject catalogue = {
      {"a", Record("X/Y", "ra", "Z")},  // same key as b: X/Y/Z
      {"b", Record("X", "rb", "Y/Z")},
      {"c", Record("", "rc", "")},       // the group "/"
      {"d", Record("x", "rd", "Y/Z")},   // case counts
      {"e", Record("X ", "re", "Y/Z")},  // blanks are kept
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(std::move(catalogue), out);

  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "map[a:ra]", "<nil>", "<nil>", "<nil>"));
  EXPECT_EQ(Printed(groups),
            "map[/:map[c:rc] X /Y/Z:map[e:re] X/Y/Z:map[a:ra b:rb] "
            "x/Y/Z:map[d:rd]]");
}

TEST(GroupEntriesTest, EmptyCatalogueGivesNoLinesAndSkipsOtherShapes) {
  std::ostringstream out;
  EXPECT_THAT(GroupEntries({}, out), IsEmpty());
  EXPECT_EQ(out.str(), "");

  catalog::JsonObject catalogue = {
      {"bad", catalog::JsonValue("not a record")},
      {"good", Record("T", "r", "m")},
  };
  EXPECT_EQ(Printed(GroupEntries(std::move(catalogue), out)),
            "map[T/m:map[good:r]]");
}

TEST(GroupEntriesTest, NamesOutOfOrderStillPrintTheGroupSorted) {
  // A catalogue made by hand rather than decoded may list names unsorted;
  // a line must still show its group in byte order.
  catalog::JsonObject catalogue = {
      {"b", Record("T", "rb", "m")},
      {"a", Record("T", "ra", "m")},
      {"c", Record("T", "rc", "m")},
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(std::move(catalogue), out);
  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "map[b:rb]", "map[a:ra b:rb]"));
  EXPECT_EQ(Printed(groups), "map[T/m:map[a:ra b:rb c:rc]]");
}

TEST(GroupEntriesTest, SameLinesThroughAFileDescriptor) {
  // Through an FdOutputBuffer the rows are handed over by reference; the
  // lines must be those of a copying stream, also when the rows are freed
  // right after the grouping.
  auto make = [] {
    catalog::JsonObject catalogue;
    for (int i = 0; i < 60; ++i) {
      std::string name = "tool-" + std::to_string(100 + i);
      std::string row(i % 2 == 0 ? 10 : 200, static_cast<char>('a' + i % 26));
      catalogue.emplace_back(name,
                             Record(i % 3 == 0 ? "A" : "B", row.c_str(), "m"));
    }
    return catalogue;
  };
  std::ostringstream copied;
  GroupEntries(make(), copied);

  char path[] = "/tmp/grouping_test.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    FdOutputBuffer buffer(fd, 64);
    std::ostream out(&buffer);
    GroupEntries(make(), out);
  }
  std::string written;
  char chunk[4096];
  for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, written.size())) > 0;) {
    written.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  unlink(path);
  EXPECT_EQ(written, copied.str());
}

TEST(PrintGroupTableTest, EmptyTableIsMapBrackets) {
  EXPECT_EQ(Printed(GroupTable()), "map[]");
}

TEST(LoadCatalogueTest, TextsAndWhatIsWrongWithThem) {
  struct Case {
    const char* name;
    std::string text;
    size_t entries;
    std::vector<std::string> problems;
  };
  const std::string good =
      R"({"n": {"Type": "T", "Data": "r", "Method": "m"}})";
  const std::vector<Case> cases = {
      {"empty", "", 0, {}},
      {"white space", " \r\n\t\n", 0, {}},
      {"empty object", "{}", 0, {}},
      {"one record", good, 1, {}},
      {"further members are fine",
       R"({"n": {"Type": "T", "Data": "r", "Method": "m", "x": [1, null]}})",
       1,
       {}},
      {"null", "null", 0, {"holds no JSON object at its top level"}},
      {"array", " [1, 2]", 0, {"holds no JSON object at its top level"}},
      {"cut short", R"({"n": {"Type": "T")", 0, {"is not valid JSON"}},
      {"stray character after the object",
       good + "x",
       0,
       {"is not valid JSON"}},
      {"byte-order mark",
       "\xEF\xBB\xBF{}",
       0,
       {"begins with a byte-order mark, which JSON does not allow"}},
      {"entries of other shapes",
       R"({"a": "text", "b": {"Type": 1, "Data": "r"},)"
       R"( "c": {"Type": "T", "Data": "r", "Method": null}})",
       3,
       {R"(entry "a": is not an object)", R"(entry "b": Type is not a string)",
        R"(entry "b": has no Method)", R"(entry "c": Method is not a string)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedCatalogue loaded = LoadCatalogue(c.text);
    EXPECT_EQ(loaded.entries.size(), c.entries);
    EXPECT_THAT(loaded.problems, ElementsAreArray(c.problems));
  }
}

TEST(QuoteNameTest, EscapesWhatWouldMisleadInAMessage) {
  EXPECT_EQ(QuoteName(""), R"("")");
  EXPECT_EQ(QuoteName("sqlmap é"), "\"sqlmap \xC3\xA9\"");
  EXPECT_EQ(QuoteName("a\"b\\c\nd\re\tf\x01g\x7F"),
            R"("a\"b\\c\nd\re\tf\x01g\x7f")");
}

}  // namespace
}  // namespace tabulate

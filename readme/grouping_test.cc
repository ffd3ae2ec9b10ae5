#include "readme/grouping.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/fd_output.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace readme {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

// An entry as {name, type, row, method}.
catalog::EntryView Entry(std::string_view name, std::string_view type,
                         std::string_view row, std::string_view method) {
  return {name, type, row, method};
}

TEST(GroupEntriesTest, PrintsEachGroupBeforeTheEntryJoins) {
  std::vector<catalog::EntryView> entries = {
      Entry("alpha", "Scanner", "| row alpha |", "XSS"),
      Entry("beta", "Scanner", "| row beta |", "XSS"),
      Entry("gamma", "Scanner", "| row gamma |", "XSS"),
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(entries, out);

  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "map[alpha:| row alpha |]",
                          "map[alpha:| row alpha | beta:| row beta |]"));
  EXPECT_EQ(Printed(groups),
            "map[Scanner/XSS:map[alpha:| row alpha | beta:| row beta | "
            "gamma:| row gamma |]]");
}

TEST(GroupEntriesTest, VisitsGroupByGroup) {
  std::vector<catalog::EntryView> entries = {
      Entry("a", "T", "ra", "two"),
      Entry("b", "T", "rb", "one"),
      Entry("c", "T", "rc", "two"),
      Entry("d", "T", "rd", "one"),
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(entries, out);
  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "map[b:rb]", "<nil>", "map[a:ra]"));
  EXPECT_EQ(Printed(groups), "map[T/one:map[b:rb d:rd] T/two:map[a:ra c:rc]]");
}

TEST(GroupEntriesTest, GroupKeyIsTypeSlashMethodByBytes) {
  std::vector<catalog::EntryView> entries = {
      Entry("a", "X/Y", "ra", "Z"),  // same key as b: X/Y/Z
      Entry("b", "X", "rb", "Y/Z"),  Entry("c", "", "rc", ""),  // the group "/"
      Entry("d", "x", "rd", "Y/Z"),                             // case counts
      Entry("e", "X ", "re", "Y/Z"),  // blanks are kept
  };
  std::ostringstream out;
  GroupTable groups = GroupEntries(entries, out);

  EXPECT_THAT(Lines(out.str()),
              ElementsAre("<nil>", "<nil>", "<nil>", "map[a:ra]", "<nil>"));
  EXPECT_EQ(Printed(groups),
            "map[/:map[c:rc] X /Y/Z:map[e:re] X/Y/Z:map[a:ra b:rb] "
            "x/Y/Z:map[d:rd]]");
}

TEST(GroupEntriesTest, GroupsInByteOrderOfTheWholeKey) {
  // Keys that share the beginning "T": the "/" after the type takes part,
  // so bytes below it (blank, "-", ".") sort before "T/...", digits,
  // capitals, "_" and small letters after it.
  const std::vector<std::string> types = {"Ta",  "T_",  "T0", "T", "T.x",
                                          "T-x", "T x", "U",  "S", "TA"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < types.size(); ++i) {
    names.push_back("n" + std::to_string(i));
  }
  std::vector<catalog::EntryView> entries;
  for (std::size_t i = 0; i < types.size(); ++i) {
    entries.push_back(Entry(names[i], types[i], "r", "m"));
  }
  std::ostringstream out;
  std::vector<std::string> keys;
  for (const Group& group : GroupEntries(entries, out)) {
    keys.push_back(group.key);
  }
  EXPECT_THAT(keys, ElementsAre("S/m", "T x/m", "T-x/m", "T.x/m", "T/m", "T0/m",
                                "TA/m", "T_/m", "Ta/m", "U/m"));
}

TEST(GroupEntriesTest, EmptyCatalogueGivesNoLines) {
  std::ostringstream out;
  EXPECT_THAT(GroupEntries({}, out), IsEmpty());
  EXPECT_EQ(out.str(), "");
}

TEST(GroupEntriesTest, SameLinesThroughAFileDescriptor) {
  // Through an FdOutputBuffer the lines are handed over by reference from
  // memory that serves again once they are written; they must be those of
  // a copying stream. Rows of a megabyte fill that memory after a few
  // groups, and the last group alone outgrows it.
  std::vector<std::string> names;
  std::vector<std::string> rows;
  for (int i = 0; i < 11; ++i) {
    names.push_back("tool-" + std::to_string(100 + i));
    rows.push_back(std::string(1 << 20, static_cast<char>('a' + i)));
  }
  std::vector<catalog::EntryView> entries;
  for (int i = 0; i < 11; ++i) {
    entries.push_back(
        Entry(names[i], i < 3 ? "A" : (i < 6 ? "B" : "C"), rows[i], "m"));
  }
  entries.push_back(Entry("tool-9", "A", "short row", "m"));
  std::ostringstream copied;
  GroupEntries(entries, copied);

  char path[] = "/tmp/grouping_test.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    files::FdOutputBuffer buffer(fd, 64);
    std::ostream out(&buffer);
    GroupEntries(entries, out);
  }
  std::string written;
  std::vector<char> chunk(1 << 20);
  for (ssize_t n; (n = pread(fd, chunk.data(), chunk.size(),
                             static_cast<off_t>(written.size()))) > 0;) {
    written.append(chunk.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  unlink(path);
  EXPECT_EQ(written.size(), copied.str().size());
  EXPECT_TRUE(written == copied.str());
}

TEST(PrintGroupTableTest, EmptyTableIsMapBrackets) {
  EXPECT_EQ(Printed(GroupTable()), "map[]");
}

}  // namespace
}  // namespace readme

/*
 * Runs PathInList over one table of directories, names and expected paths.
 */
#include "list/path_in_list.h"

#include <gtest/gtest.h>

namespace list {
namespace {

TEST(PathInListTest, Table) {
  struct Case {
    const char* dir;
    const char* name;
    const char* path;
  };
  // "//" shrinks to "/" and no further, and "-" is a directory name like any other.
  const Case cases[] = {
      {".", "data.json", "data.json"},
      {"./", "data.json", "data.json"},
      {"list", "data.json", "list/data.json"},
      {"list//", "template/foot.md", "list/template/foot.md"},
      {"./list", "README.md", "./list/README.md"},
      {"../a b", "data.json", "../a b/data.json"},
      {"/", "data.json", "/data.json"},
      {"//", "data.json", "/data.json"},
      {"-", "data.json", "-/data.json"},
  };
  for (const Case& c : cases) {
    // A failed row prints its directory and the remaining rows still run.
    EXPECT_EQ(PathInList(c.dir, c.name), c.path) << c.dir;
  }
}

}  // namespace
}  // namespace list

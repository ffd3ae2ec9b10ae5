#include "vet/file_names.h"

#include <gtest/gtest.h>

namespace vet {
namespace {

TEST(PathInListTest, Table) {
  struct Case {
    const char* dir;
    const char* name;
    const char* path;
  };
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
    EXPECT_EQ(PathInList(c.dir, c.name), c.path) << c.dir;
  }
}

TEST(NameFilesInListTest, EveryProblemNamedFromTheDirectory) {
  Report report;
  report.problems = {FileProblem("README.md", "readme", "m"),
                     FileProblem("type.lst", "type", "m")};
  NameFilesInList("lists/web", &report);
  EXPECT_EQ(report.problems[0].file, "lists/web/README.md");
  EXPECT_EQ(report.problems[1].file, "lists/web/type.lst");
}

}  // namespace
}  // namespace vet

#include "vet/reports/file_names.h"

#include <gtest/gtest.h>

namespace vet {
namespace {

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

#include "vet/reports/github_report.h"

#include <gtest/gtest.h>

namespace vet {
namespace {

TEST(EscapeCommandTest, DataAndProperties) {
  struct Case {
    const char* text;
    const char* data;
    const char* property;
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"100%", "100%25", "100%25"},
      {"%0A", "%250A", "%250A"},
      {"a\r\nb\nc", "a%0D%0Ab%0Ac", "a%0D%0Ab%0Ac"},
      {"a: b, c", "a: b, c", "a%3A b%2C c"},
      {"::error::", "::error::", "%3A%3Aerror%3A%3A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeCommandData(c.text), c.data) << c.text;
    EXPECT_EQ(EscapeCommandProperty(c.text), c.property) << c.text;
  }
}

TEST(GithubReportTest, OneCommandPerProblemThenTheSummary) {
  Report report;
  report.entries = 2;
  Problem readme = FileProblem("README.md", "readme", "missing: run tabulate");
  Problem types = FileProblem("a,b/type.lst", "type", "cannot be read: x");
  Problem link = FileProblem("template/foot.md", "link", "dead: 404: http://x");
  link.line = 3;
  link.column = 14;
  Problem entry = FileProblem("data.json", "redirect", "redirected to y");
  entry.line = 2;
  entry.column = 2;
  entry.has_entry = true;
  entry.entry = "50%\n:,";
  entry.severity = Severity::kWarning;
  report.problems = {readme, types, link, entry};
  EXPECT_EQ(GithubReport(report),
            "::error file=README.md,title=vet readme::missing: run tabulate\n"
            "::error file=a%2Cb/type.lst,title=vet type::cannot be read: x\n"
            "::error file=template/foot.md,line=3,col=14,title=vet "
            "link::dead: 404: http://x\n"
            "::warning file=data.json,line=2,col=2,title=vet "
            "redirect::\"50%25\\n:,\": redirected to y\n" +
                SummaryLine(report));
}

}  // namespace
}  // namespace vet

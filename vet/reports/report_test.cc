#include "vet/reports/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

Problem Placed(std::string entry, std::string rule, size_t line) {
  Problem problem;
  problem.file = catalog::kDataJson;
  problem.line = line;
  problem.column = 2;
  problem.has_entry = true;
  problem.entry = std::move(entry);
  problem.rule = std::move(rule);
  problem.message = "m";
  return problem;
}

TEST(ReportTest, SortsByEntryThenRuleAfterFileProblems) {
  Report report;
  report.entries = 3;
  report.problems = {Placed("b", "type", 4), Placed("a", "row", 3),
                     FileProblem(catalog::kReadme, "readme", "r"),
                     Placed("B", "empty", 2), Placed("a", "cells", 3)};
  report.problems[1].message = "first row";
  report.problems.push_back(Placed("a", "row", 3));
  SortProblems(&report.problems);
  EXPECT_EQ(TextReport(report),
            "README.md: readme: r\n"
            "data.json:2:2: \"B\": empty: m\n"
            "data.json:3:2: \"a\": cells: m\n"
            "data.json:3:2: \"a\": row: first row\n"
            "data.json:3:2: \"a\": row: m\n"
            "data.json:4:2: \"b\": type: m\n"
            "3 entries, 6 problems, 0 warnings\n");
}

TEST(ReportTest, QuotesNamesAndCountsWarningsAndLinks) {
  Report report;
  report.entries = 1;
  Problem warning = Placed("a\"b\n", "redirect", 1);
  warning.severity = Severity::kWarning;
  report.problems = {warning};
  EXPECT_EQ(ExitStatus(report), 0);
  report.links_checked = true;
  report.links = 7;
  EXPECT_EQ(TextReport(report),
            "data.json:1:2: \"a\\\"b\\n\": redirect: m\n"
            "1 entry, 0 problems, 1 warning, 7 links checked\n");
  report.problems.push_back(Placed("c", "link", 2));
  EXPECT_EQ(ExitStatus(report), 1);
}

TEST(ReportTest, SummaryLineWithItsOptionalPartsAndSingulars) {
  struct Row {
    size_t entries, errors, warnings;
    bool links_checked;
    size_t links, excluded, unverified;
    std::string summary;
  };
  const std::vector<Row> rows = {
      {1, 1, 1, false, 0, 0, 0, "1 entry, 1 problem, 1 warning"},
      {0, 0, 0, true, 1, 0, 0,
       "0 entries, 0 problems, 0 warnings, 1 link checked"},
      {2, 2, 2, true, 0, 1, 0,
       "2 entries, 2 problems, 2 warnings, 0 links checked, 1 excluded"},
      {12, 0, 3, true, 11, 2, 3,
       "12 entries, 0 problems, 3 warnings, 11 links checked, 2 excluded, 3 "
       "not verified"},
      {1, 0, 1, true, 1, 0, 1,
       "1 entry, 0 problems, 1 warning, 1 link checked, 1 not verified"},
  };
  for (const Row& row : rows) {
    Report report;
    report.entries = row.entries;
    for (size_t i = 0; i < row.errors + row.warnings; ++i) {
      Problem problem = FileProblem(catalog::kDataJson, "x", "m");
      if (i >= row.errors) problem.severity = Severity::kWarning;
      report.problems.push_back(problem);
    }
    report.links_checked = row.links_checked;
    report.links = row.links;
    report.excluded = row.excluded;
    report.unverified = row.unverified;
    std::string text = TextReport(report);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              row.summary + "\n");
  }
}

TEST(ReportTest, JsonDocument) {
  Report report;
  report.entries = 2;
  Problem link = Placed("<a>", "link", 3);
  link.url = "https://x.org/&";
  report.problems = {FileProblem(catalog::kTypeList, "type", "t"), link};
  report.links = 1;
  report.dead = 1;
  EXPECT_EQ(JsonReport(report),
            "{\"entries\": 2,\n"
            " \"problems\": [\n"
            "  {\"file\": \"type.lst\", \"entry\": null, \"rule\": \"type\", "
            "\"severity\": \"error\", \"message\": \"t\", \"url\": null},\n"
            "  {\"file\": \"data.json\", \"line\": 3, \"column\": 2, "
            "\"entry\": \"\\u003ca\\u003e\", \"rule\": \"link\", "
            "\"severity\": \"error\", \"message\": \"m\", "
            "\"url\": \"https://x.org/\\u0026\"}\n"
            " ],\n"
            " \"links\": {\"checked\": 1, \"dead\": 1, \"redirected\": 0, "
            "\"excluded\": 0, \"unverified\": 0}}\n");
  EXPECT_EQ(JsonReport(Report()),
            "{\"entries\": 0,\n \"problems\": [],\n \"links\": {\"checked\": "
            "0, \"dead\": 0, \"redirected\": 0, \"excluded\": 0, "
            "\"unverified\": 0}}\n");
}

// The members that only some problems have stand after "url", each only
// when it is there.
TEST(ReportTest, JsonFixRedirectAndMoveOnlyWhenThere) {
  Report report;
  Problem moved = Placed("a", "moved", 2);
  moved.fix = "enlist -edit a -url https://github.com/n/a";
  moved.moved_to = "https://github.com/n/a";
  Problem redirect = Placed("b", "redirect", 3);
  redirect.redirect = "https://x.org/new";
  report.problems = {moved, redirect};
  std::string json = JsonReport(report);
  EXPECT_NE(json.find("\"url\": null, \"fix\": \"enlist -edit a -url "
                      "https://github.com/n/a\", \"moved_to\": "
                      "\"https://github.com/n/a\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"url\": null, \"redirect\": "
                      "\"https://x.org/new\"}"),
            std::string::npos)
      << json;
  // The text report shows them in the message alone.
  EXPECT_EQ(TextReport(report).find("https://"), std::string::npos);
}

TEST(ReportTest, RepositoryCountsWhenTheyWereChecked) {
  Report report;
  report.entries = 3;
  report.repos_checked = true;
  report.repos = {1, 2, 3, 4, 5, 6, 7, {}};
  EXPECT_EQ(TextReport(report),
            "3 entries, 0 problems, 0 warnings, 1 repository checked\n");
  report.links_checked = true;
  report.links = 2;
  report.repos.checked = 40;
  EXPECT_EQ(TextReport(report),
            "3 entries, 0 problems, 0 warnings, 2 links checked, 40 "
            "repositories checked\n");
  EXPECT_EQ(JsonReport(report),
            "{\"entries\": 3,\n \"problems\": [],\n \"links\": {\"checked\": "
            "2, \"dead\": 0, \"redirected\": 0, \"excluded\": 0, "
            "\"unverified\": 0},\n \"repos\": {\"checked\": "
            "40, \"archived\": 2, \"disabled\": 3, \"gone\": 4, \"moved\": 5, "
            "\"stale\": 6, \"unknown\": 7}}\n");

  // The hosts, when another than the code host was asked.
  report.links_checked = false;
  report.repos.checked = 1211;
  report.repos.hosts = {
      {"github.com", 1139}, {"codeberg.org", 42}, {"gitlab.com", 30}};
  EXPECT_EQ(SummaryLine(report),
            "3 entries, 0 problems, 0 warnings, 1211 repositories checked "
            "(github.com 1139, codeberg.org 42, gitlab.com 30)\n");
  std::string json = JsonReport(report);
  EXPECT_NE(json.find("\"unknown\": 7, \"hosts\": {\"github.com\": 1139, "
                      "\"codeberg.org\": 42, \"gitlab.com\": 30}}}\n"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace vet

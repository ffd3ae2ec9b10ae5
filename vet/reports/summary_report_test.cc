#include "vet/reports/summary_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/unique_fd.h"
#include "tests/support/test_support.h"

namespace vet {
namespace {

TEST(MarkdownTextTest, Table) {
  EXPECT_EQ(MarkdownText("plain words 42"), "plain words 42");
  EXPECT_EQ(MarkdownText("a|b"), "a\\|b");
  EXPECT_EQ(MarkdownText("\\|"), "\\\\\\|");
  EXPECT_EQ(
      MarkdownText("*x* _y_ `z` <b> [l](u) &amp; ~s~ #"),
      "\\*x\\* \\_y\\_ \\`z\\` \\<b\\> \\[l\\]\\(u\\) \\&amp\\; \\~s\\~ \\#");
  EXPECT_EQ(MarkdownText("one\r\ntwo\nthree"), "one  two three");
  EXPECT_EQ(MarkdownText("caf\xC3\xA9"), "caf\xC3\xA9");
}

Problem LinkProblem(std::string name, std::string url) {
  Problem problem =
      FileProblem("data.json", "link", "dead: 404 Not Found: " + url);
  problem.line = 4;
  problem.column = 2;
  problem.has_entry = true;
  problem.entry = std::move(name);
  problem.url = std::move(url);
  return problem;
}

TEST(SummaryMarkdownTest, HeadingSummaryAndRows) {
  Report report;
  report.entries = 3;
  report.links_checked = true;
  report.links = 2;
  Problem warning = FileProblem("README.md", "readme", "a | b");
  warning.severity = Severity::kWarning;
  report.problems = {warning, LinkProblem("x|y", "https://e.org/a|b_c"),
                     LinkProblem("z", "https://e.org/<a>")};
  std::string summary = SummaryLine(report);
  summary.pop_back();
  EXPECT_EQ(
      SummaryMarkdown(report, "lists/web"),
      "## vet lists\\/web\n\n" + MarkdownText(summary) +
          "\n\n"
          "| Place | Entry | Rule | Severity | Message |\n"
          "| --- | --- | --- | --- | --- |\n"
          "| README\\.md |  | readme | warning | a \\| b |\n"
          "| data\\.json\\:4\\:2 | \\\"x\\|y\\\" | link | error | dead\\: 404 "
          "Not "
          "Found\\: <https://e.org/a\\|b_c> |\n"
          "| data\\.json\\:4\\:2 | \\\"z\\\" | link | error | dead\\: 404 Not "
          "Found\\: https\\:\\/\\/e\\.org\\/\\<a\\> |\n\n");
}

TEST(SummaryMarkdownTest, NoTableWithoutProblems) {
  Report report;
  EXPECT_EQ(SummaryMarkdown(report, "."),
            "## vet\n\n" +
                MarkdownText(SummaryLine(report).substr(
                    0, SummaryLine(report).size() - 1)) +
                "\n\n");
}

TEST(SummaryMarkdownTest, RowsStopAtTheLimit) {
  Report report;
  for (size_t i = 0; i < kMaxSummaryRows + 2; ++i) {
    report.problems.push_back(FileProblem("type.lst", "type", "m"));
  }
  std::string markdown = SummaryMarkdown(report, ".");
  size_t rows = 0;
  for (size_t at = markdown.find("\n| type"); at != std::string::npos;
       at = markdown.find("\n| type", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, kMaxSummaryRows);
  EXPECT_TRUE(markdown.ends_with(
      "|\n\nAnd 2 more, not shown here; the job's log has them all.\n\n"))
      << markdown.substr(markdown.size() - 200);
}

TEST(SummaryFileTest, AppendsOnlyToAFileOrAStreamGivenByPath) {
  test_support::ScratchDir dir;
  test_support::WriteFile(dir / "file.md", "kept\n");
  ASSERT_EQ(::symlink("file.md", (dir / "link.md").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.md", (dir / "dangling.md").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", (dir / "fifo_link").c_str()), 0);
  // The FIFO's reader, so that opening it for writing does not wait.
  files::UniqueFd reader(::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.valid());
  struct Case {
    std::string name;
    std::string failure;  // after "open <path>: "; empty when opened
  };
  const Case cases[] = {
      {"file.md", ""},
      {"new.md", ""},
      {"fifo", ""},
      {"fifo_link", ""},
      {"link.md", "a symbolic link to a regular file"},
      {"dangling.md", "no such file or directory"},
      {"/dev/null", "not a regular file, FIFO or terminal"},
  };
  for (const Case& c : cases) {
    std::string path = c.name.starts_with('/') ? c.name : dir / c.name;
    SummaryFile summary;
    base::Status opened = summary.Open(path);
    EXPECT_EQ(opened.message(),
              c.failure.empty() ? "" : "open " + path + ": " + c.failure)
        << c.name;
    if (opened.ok()) {
      EXPECT_TRUE(summary.Append("x\n").ok()) << c.name;
    }
  }
  EXPECT_EQ(test_support::ReadFile(dir / "file.md"), "kept\nx\n");
  EXPECT_EQ(test_support::ReadFile(dir / "new.md"), "x\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.md"));
  char got[16] = {};
  EXPECT_EQ(::read(reader.get(), got, sizeof got), 4);
  EXPECT_EQ(std::string(got), "x\nx\n");
}

// A summary opened but not written: the FIFO's reader has gone.
TEST(SummaryFileTest, AFailedAppendIsTold) {
  test_support::ScratchDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  files::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.valid());
  SummaryFile summary;
  ASSERT_TRUE(summary.Open(fifo).ok());
  reader.reset();
  // The write's failure is the answer, not the signal that would end the
  // test.
  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  base::Status appended = summary.Append("x\n");
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(appended.message(), "write " + fifo + ": broken pipe");
}

}  // namespace
}  // namespace vet

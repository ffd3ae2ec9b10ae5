/*
 * Runs ReadCommandLine over two tables: accepted argument lists with the request and quiet value
 * they give, and refused lists with their exact message. Each row fills a CommandLine of its own,
 * so no result carries over to the next.
 */
#include "tabulate/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tabulate {
namespace {

// Brackets keep empty arguments and the bounds between arguments visible in a failure: {"-q", ""}
// gives "[-q][]".
std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (const std::string& arg : args) shown += "[" + arg + "]";
  return shown;
}

TEST(ReadCommandLineTest, KnownOptionsAndTheFirstRequest) {
  struct Case {
    std::vector<std::string> args;
    Request request;
    bool quiet;
  };
  const Case cases[] = {
      {{}, Request::kRun, false},
      {{"-q"}, Request::kRun, true},
      {{"--q"}, Request::kRun, true},
      {{"-q=true"}, Request::kRun, true},
      {{"-q=false"}, Request::kRun, false},
      {{"-q", "--"}, Request::kRun, true},
      {{"--"}, Request::kRun, false},
      {{"-h"}, Request::kHelp, false},
      {{"--h"}, Request::kHelp, false},
      {{"-help"}, Request::kHelp, false},
      {{"--help"}, Request::kHelp, false},
      {{"-version"}, Request::kVersion, false},
      {{"--version"}, Request::kVersion, false},
      // The first request decides; what follows it is not read.
      {{"-q", "-version", "-h"}, Request::kVersion, true},
      {{"-help", "-version"}, Request::kHelp, false},
      {{"-h", "--dry-run", "x"}, Request::kHelp, false},
  };
  for (const Case& c : cases) {
    CommandLine line;
    base::Status read = ReadCommandLine(c.args, &line);
    // Ends the test at the first refused row, since the fields of an unread line would say
    // nothing.
    ASSERT_TRUE(read.ok()) << Shown(c.args) << ": " << read.message();
    EXPECT_EQ(line.request, c.request) << Shown(c.args);
    EXPECT_EQ(line.quiet, c.quiet) << Shown(c.args);
  }
}

TEST(ReadCommandLineTest, EveryOtherArgumentIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Order matters in the rows of two: "-x" fails before "-h" is reached, and a leading plain word
  // ends the options, so the "--help" after "somewhere" asks for nothing.
  const Case cases[] = {
      {{"--dry-run"}, "flag provided but not defined: -dry-run"},
      {{"-x", "-h"}, "flag provided but not defined: -x"},
      {{"-v"}, "flag provided but not defined: -v"},
      {{"-Help"}, "flag provided but not defined: -Help"},
      {{"-qq"}, "flag provided but not defined: -qq"},
      {{"---help"}, "bad flag syntax: ---help"},
      {{"-=q"}, "bad flag syntax: -=q"},
      {{"-q=yes"}, "invalid boolean value \"yes\" for -q: parse error"},
      {{"x"}, "unexpected argument: \"x\""},
      {{"README.md", "-q"}, "unexpected argument: \"README.md\""},
      {{"somewhere", "--help"}, "unexpected argument: \"somewhere\""},
      {{"-q", "-"}, "unexpected argument: \"-\""},
      {{"--", "-version"}, "unexpected argument: \"-version\""},
      {{""}, "unexpected argument: \"\""},
  };
  for (const Case& c : cases) {
    CommandLine line;
    // Quiet is false by default, so it is preset to true: were a failed read of {"x"} to store its
    // fresh CommandLine, the last check would see false.
    line.quiet = true;
    base::Status read = ReadCommandLine(c.args, &line);
    EXPECT_FALSE(read.ok()) << Shown(c.args);
    EXPECT_EQ(read.message(), c.message) << Shown(c.args);
    EXPECT_TRUE(line.quiet) << "left as it was: " << Shown(c.args);
  }
}

}  // namespace
}  // namespace tabulate

#include "tabulate/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tabulate {
namespace {

TEST(ReadCommandLineTest, FirstRequestAnywhereWinsAndTheRestIsIgnored) {
  struct Case {
    std::vector<std::string> args;
    Request want;
  };
  const Case cases[] = {
      {{}, Request::kRun},
      {{"-h"}, Request::kHelp},
      {{"--h"}, Request::kHelp},
      {{"-help"}, Request::kHelp},
      {{"--help"}, Request::kHelp},
      {{"-version"}, Request::kVersion},
      {{"--version"}, Request::kVersion},
      // Ignored: no option of ours, another spelling, a value, more dashes.
      {{"README.md", "-x", "-", "--", "help", "-Help", "-help=1", "---help",
        "-hh", "-v", "-versions", ""},
       Request::kRun},
      // Not only in front, and not stopped by "--".
      {{"somewhere", "--help"}, Request::kHelp},
      {{"--", "-version"}, Request::kVersion},
      {{"-x", "-version", "-h"}, Request::kVersion},
      {{"-help", "-version"}, Request::kHelp},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    EXPECT_EQ(ReadCommandLine(c.args), c.want) << shown;
  }
}

}  // namespace
}  // namespace tabulate

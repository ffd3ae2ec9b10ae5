/*
 * Runs small shell scripts through RunCommand and checks the captured streams, the exit status,
 * the environment and the messages of runs that fail. Sh wraps a script as the arguments of "sh
 * -c", with default limits unless a test passes its own.
 */
#include "process/run_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace process {
namespace {

// The test's commands are shell scripts: the programs never run a shell.
base::Status Sh(const std::string& script, CommandResult* result,
                CommandLimits limits = CommandLimits(),
                std::vector<std::string> env = {}) {
  return RunCommand({"sh", "-c", script}, env, limits, result);
}

TEST(RunCommandTest, OutputErrorAndExitStatus) {
  CommandResult result;
  ASSERT_TRUE(
      Sh("printf 'out\\0put'; printf err >&2; read x; exit 3", &result).ok());
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  EXPECT_EQ(result.output, std::string("out\0put", 7));
  EXPECT_EQ(result.error, "err");
  EXPECT_EQ(result.exit_status, 3);  // standard input was at its end

  // The shell sends the signal to itself, so the run ends by a signal and not by an exit.
  ASSERT_TRUE(Sh("kill -TERM $$", &result).ok());
  EXPECT_EQ(result.exit_status, 128 + 15);
}

TEST(RunCommandTest, EnvironmentEntriesReplaceThoseOfTheSameName) {
  // Set in the test's own process, so that the child would see "old" if the entry were not
  // replaced.
  setenv("RUN_COMMAND_TEST", "old", 1);
  CommandResult result;
  ASSERT_TRUE(Sh("echo \"$RUN_COMMAND_TEST $RUN_COMMAND_NEW\"", &result, {},
                 {"RUN_COMMAND_TEST=new", "RUN_COMMAND_NEW=x"})
                  .ok());
  EXPECT_EQ(result.output, "new x\n");
  unsetenv("RUN_COMMAND_TEST");
}

// Each stream gets more than a pipe holds by default on Linux, so the script finishes only if both
// are drained, including the error bytes beyond the 10 that are kept.
TEST(RunCommandTest, LargeOutputOnBothStreamsDoesNotBlock) {
  CommandResult result;
  CommandLimits limits;
  limits.max_error = 10;
  ASSERT_TRUE(
      Sh("head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; echo end",
         &result, limits)
          .ok());
  // 300000 zero bytes and the four of "end" with its newline.
  EXPECT_EQ(result.output.size(), 300004u);
  EXPECT_EQ(result.error, std::string(10, '\0'));
}

TEST(RunCommandTest, LimitsAndStartFailures) {
  CommandResult result;
  CommandLimits limits;
  limits.timeout_seconds = 0.2;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Sh("sleep 10", &result, limits).message(),
            "sh took longer than 0.2 s");
  // Well under the 10 seconds of the sleep, which shows that the child was killed and not waited
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(5));
  // A child that closes its output and goes on is bounded too.
  EXPECT_EQ(Sh("exec >&- 2>&-; sleep 10", &result, limits).message(),
            "sh took longer than 0.2 s");

  limits = CommandLimits();
  limits.max_output = 1000;
  EXPECT_EQ(Sh("head -c 5000 /dev/zero", &result, limits).message(),
            "sh wrote more than 1000 bytes");

  EXPECT_EQ(RunCommand({"no-such-program-here"}, {}, CommandLimits(), &result)
                .message(),
            "cannot run no-such-program-here: no such file or directory");
  EXPECT_EQ(RunCommand({}, {}, CommandLimits(), &result).message(),
            "cannot run: no program given");
}

}  // namespace
}  // namespace process

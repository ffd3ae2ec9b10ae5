#ifndef PROCESS_RUN_COMMAND_H_
#define PROCESS_RUN_COMMAND_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"

namespace process {

// The bounds of one run of a command.
struct CommandLimits {
  double timeout_seconds = 60;          // from the start to the exit
  size_t max_output = size_t{1} << 30;  // bytes of standard output
  size_t max_error = 64 << 10;          // bytes of standard error kept
};

// What a command that ran gave.
struct CommandResult {
  int exit_status = 0;  // its exit status, or 128 + N when signal N ended it
  std::string output;   // its standard output, whole
  std::string error;    // its standard error, the first max_error bytes
};

// Runs the program argv[0], looked for on PATH, with the arguments argv
// (no shell), standard input from /dev/null, and the environment of this
// process with each "NAME=value" of `env` put in place of NAME's, and waits
// for its end. Fails, with the program killed and waited for, with
// "cannot run <program>: <reason>" when it cannot be started, "<program>
// took longer than <N> s" and "<program> wrote more than <N> bytes" when a
// limit is passed, and with "cannot run: no program given", running
// nothing, for an empty `argv`; a non-zero exit status is a result, not a
// failure.
base::Status RunCommand(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env,
                        const CommandLimits& limits, CommandResult* result);

}  // namespace process

#endif  // PROCESS_RUN_COMMAND_H_

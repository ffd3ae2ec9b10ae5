#ifndef TABULATE_COMMAND_LINE_H_
#define TABULATE_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>

namespace tabulate {

// What a command line asks of tabulate.
enum class Request {
  kRun,      // rebuild README.md
  kHelp,     // print the usage text
  kVersion,  // print the version
};

// Reads the arguments after the program's name. Each one is looked at,
// wherever it stands: the first that is "h", "help" or "version" after one
// dash or two ("-h", "--help", "-version") decides the request; every other
// argument is ignored. Returns kRun when none of them is given.
Request ReadCommandLine(std::span<const std::string> args);

// The usage text that help prints, naming the program as `program`; ends
// with a line feed.
std::string UsageText(std::string_view program);

}  // namespace tabulate

#endif  // TABULATE_COMMAND_LINE_H_

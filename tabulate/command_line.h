#ifndef TABULATE_COMMAND_LINE_H_
#define TABULATE_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tabulate {

// What a command line asks of tabulate.
enum class Request {
  kRun,      // rebuild README.md
  kHelp,     // print the usage text
  kVersion,  // print the version
};

struct CommandLine {
  Request request = Request::kRun;
  // -q: print on standard output only the lines that report a failure.
  bool quiet = false;
};

// Reads the arguments after the program's name into `*line`, options after
// one dash or two alike (cli::FlagLexer). "-h" or "-help" asks for the
// usage text and "-version" for the version; the first of them decides,
// and what follows it is not read. "-q" sets quiet, as does "-q=" and a
// boolean word that is true ("-q=false" clears it). "--" ends the options.
// Fails, leaving `*line` as it was, for every other argument: an option of
// another name ("flag provided but not defined: -dry-run"), a bad one ("bad
// flag syntax: ---q", "invalid boolean value \"yes\" for -q: parse error")
// and any argument that is no option (`unexpected argument: "x"`), for
// tabulate takes none.
base::Status ReadCommandLine(const std::vector<std::string>& args,
                             CommandLine* line);

// The usage text that help prints, naming the program as `program`; ends
// with a line feed.
std::string UsageText(std::string_view program);

}  // namespace tabulate

#endif  // TABULATE_COMMAND_LINE_H_

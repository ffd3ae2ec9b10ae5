/*
 * Pulls flags from one cli::FlagLexer until it is done, fails or yields a help or version request,
 * then checks the words the lexer left over. The result grows in a local CommandLine and is copied
 * out only on success, so an error return leaves the caller's struct untouched.
 */
#include "tabulate/command_line.h"

#include "base/quote.h"
#include "cli/common_options.h"
#include "cli/flag_lexer.h"

namespace tabulate {
namespace {

constexpr std::string_view kQuiet = "q";

}  // namespace

base::Status ReadCommandLine(const std::vector<std::string>& args,
                             CommandLine* line) {
  CommandLine read;
  cli::FlagLexer lexer(args);
  cli::Flag flag;
  while (true) {
    if (base::Status lexed = lexer.Next(&flag); !lexed.ok()) return lexed;
    // Next also succeeds at the end of the options, so done() is asked before `flag` is looked at.
    if (lexer.done()) break;
    if (flag.name == kQuiet) {
      if (base::Status given = cli::ReadSwitch(flag, &read.quiet);
          !given.ok()) {
        return given;
      }
    } else if (cli::IsHelpOption(flag.name)) {
      read.request = Request::kHelp;
      break;
    } else if (cli::IsVersionOption(flag.name)) {
      read.request = Request::kVersion;
      break;
    } else {
      return cli::UndefinedFlag(flag.name);
    }
  }
  // A word that tabulate does not read must not pass for one it does: the
  // run would rewrite README.md all the same.
  if (read.request == Request::kRun && !lexer.rest().empty()) {
    // Only a plain run gets here: {"-h", "x"} passes, while {"--", "-version"} fails, since "--"
    // makes "-version" a leftover word.
    return base::Status::Error("unexpected argument: " +
                               base::QuoteForMessage(lexer.rest()[0]));
  }
  *line = read;
  return base::Status::Ok();
}

std::string UsageText(std::string_view program) {
  std::string usage = "Usage: ";
  usage += program;
  usage +=
      " [-q | -h | -version]\n"
      "Rebuilds README.md in the current directory from data.json, between\n"
      "template/head.md and template/foot.md.\n";
  usage += cli::kHelpUsage;
  usage +=
      "  -q\n"
      "    \tprint only the lines that report a failure\n";
  usage += cli::kVersionUsage;
  return usage;
}

}  // namespace tabulate

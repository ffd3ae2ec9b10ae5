#include "tabulate/command_line.h"

#include "cli/common_options.h"

namespace tabulate {
namespace {

// The name of an option of one or two dashes, or empty for an argument that
// is none.
std::string_view OptionName(std::string_view arg) {
  if (arg.starts_with("--")) return arg.substr(2);
  if (arg.starts_with("-")) return arg.substr(1);
  return {};
}

}  // namespace

Request ReadCommandLine(std::span<const std::string> args) {
  // Every argument counts, not only those in front: a "--help" after some
  // other word must not rewrite README.md.
  for (const std::string& arg : args) {
    std::string_view name = OptionName(arg);
    if (cli::IsHelpOption(name)) return Request::kHelp;
    if (cli::IsVersionOption(name)) return Request::kVersion;
  }
  return Request::kRun;
}

std::string UsageText(std::string_view program) {
  std::string usage = "Usage: ";
  usage += program;
  usage +=
      " [-h | -version]\n"
      "Rebuilds README.md in the current directory from data.json, between\n"
      "template/head.md and template/foot.md. Other arguments are ignored.\n";
  usage += cli::kHelpUsage;
  usage += cli::kVersionUsage;
  return usage;
}

}  // namespace tabulate

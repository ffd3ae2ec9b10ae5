#include "cli/common_options.h"

#include "cli/version.h"

namespace cli {

bool IsHelpOption(std::string_view name) {
  return name == "h" || name == "help";
}

bool IsVersionOption(std::string_view name) { return name == "version"; }

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += kVersion;
  line += '\n';
  return line;
}

}  // namespace cli

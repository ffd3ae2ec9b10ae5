#ifndef CLI_COMMON_OPTIONS_H_
#define CLI_COMMON_OPTIONS_H_

// The options that every program takes, -h (or -help) and -version: their
// names, their lines in a usage text and what -version prints.

#include <string>
#include <string_view>

namespace cli {

// Whether `name` (an option's name after its dashes) asks for the usage
// text: "h" or "help".
bool IsHelpOption(std::string_view name);

// Whether `name` asks for the version: "version".
bool IsVersionOption(std::string_view name);

// The lines of the two options in a usage text, each a name line and a
// tab-indented description line.
inline constexpr std::string_view kHelpUsage =
    "  -h, -help\n"
    "    \tprint this text\n";
inline constexpr std::string_view kVersionUsage =
    "  -version\n"
    "    \tprint the version\n";

// What -version prints: the program's name and the project's version, one
// line ("enlist 1.3.0\n").
std::string VersionLine(std::string_view program);

}  // namespace cli

#endif  // CLI_COMMON_OPTIONS_H_

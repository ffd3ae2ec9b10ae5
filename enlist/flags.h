#ifndef ENLIST_FLAGS_H_
#define ENLIST_FLAGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "catalog/status.h"

namespace enlist {

// The options of one run of enlist.
struct Options {
  std::string url;        // -url, exactly as typed; empty when absent
  bool is_first = false;  // -isFirst
  int set_count = 0;      // how many distinct options the command line set
  bool help = false;      // -h or -help: the usage alone, whatever else is set
};

// Reads the arguments after the program name. An argument beginning with "-"
// and one more character is an option (one or two dashes alike); "--" ends
// the options and is dropped; the first other argument (a lone "-" included)
// ends them and is ignored with all after it. -url takes the text after "="
// or else the next argument, whatever it is; -isFirst is true alone or takes
// a boolean word after "="; the last value wins; -h or -help stops the
// reading there. Fails with the message line (without "\n") for a bad
// command line.
catalog::Status ParseFlags(const std::vector<std::string>& args,
                           Options* options);

// The five lines of the usage text, each ended by "\n", naming `program` (the
// invocation name, argument zero) in the first.
std::string UsageText(std::string_view program);

}  // namespace enlist

#endif  // ENLIST_FLAGS_H_

#ifndef ENLIST_FLAGS_H_
#define ENLIST_FLAGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace enlist {

// The options of one run of enlist.
struct Options {
  std::string url;        // -url, exactly as typed; empty when absent
  bool has_url = false;   // whether -url was given
  bool is_first = false;  // -isFirst
  // The answers given on the command line, each in place of its prompt:
  // -name, -desc, -type and -method.
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> type;
  std::optional<std::string> method;
  std::optional<std::string> remove;  // -remove: the entry to remove
  std::optional<std::string> edit;    // -edit: the entry to change
  std::optional<std::string> import;  // -import: the Markdown list to add
  int set_count = 0;     // how many distinct options the command line set
  bool help = false;     // -h or -help: the usage alone, whatever else is set
  bool version = false;  // -version: the version alone
};

// Reads the arguments after the program name. An argument beginning with "-"
// and one more character is an option (one or two dashes alike); "--" ends
// the options and is dropped; the first other argument (a lone "-" included)
// ends them and is ignored with all after it. -url, -name, -desc, -type,
// -method, -remove, -edit and -import take the text after "=" or else the next
// argument, whatever it is; -isFirst is true alone or takes a boolean word
// after "="; the last value wins; -h or -help, and -version, stop the
// reading there (whatever follows "=" after them). Fails with the message
// line (without "\n") for a bad command line, among others "-remove cannot
// be used with -url" when -remove comes with -edit, -url, -isFirst or an
// answer (the first of them in name order named), the same for -import
// with any of these or -remove ("-import cannot be used with -url"), "-edit
// cannot be used with -isFirst", and "-edit needs a change: give -desc,
// -method, -name, -type or -url" for -edit without any of them. The answers'
// values are not checked here (CheckAnswers).
base::Status ParseFlags(const std::vector<std::string>& args, Options* options);

// Checks the answers given as options, in the order -desc, -method, -name,
// -type: each must be a value that a row can hold in one cell without
// changing the row's Markdown. Fails with "-<option>: <reason>" for the
// first that is empty, holds a line end ("\n" or "\r") or a "|" without a
// backslash before it, or is a name that holds a "[" or a "]", a
// description that holds "](", or a name or description that ends in a
// backslash; the reason names the character.
base::Status CheckAnswers(const Options& options);

// Why `value`, given as the option `option` ("name", "desc", "method" or
// "type", without its dash), cannot be a cell of a row without changing the
// row's Markdown, as CheckAnswers tells it ("the value holds a \"[\", which
// would change the row's link"); empty when it can.
std::string_view AnswerFault(std::string_view option, std::string_view value);

// The usage text, every option in byte order of its name, each as two
// lines ended by "\n", naming `program` (the invocation name, argument
// zero) in the first line.
std::string UsageText(std::string_view program);

}  // namespace enlist

#endif  // ENLIST_FLAGS_H_

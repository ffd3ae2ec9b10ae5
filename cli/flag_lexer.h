#ifndef CLI_FLAG_LEXER_H_
#define CLI_FLAG_LEXER_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace cli {

// One option of a command line, as typed.
struct Flag {
  std::string_view name;   // after the dashes, up to any "="
  bool has_value = false;  // whether "=" gave a value
  std::string_view value;  // after "=", or the next argument once taken
};

// Gives an argument as a message shows it.
using ShowArgument = std::string (*)(std::string_view arg);

// Walks the options at the front of a command line (the arguments after the
// program name), one at a time:
//
//   cli::FlagLexer lexer(args);
//   cli::Flag flag;
//   while (true) {
//     if (Status lexed = lexer.Next(&flag); !lexed.ok()) return lexed;
//     if (lexer.done()) break;
//     ... flag.name, and lexer.TakeValue(&flag) for an option with a value
//   }
//   ... lexer.rest()
//
// An argument beginning with "-" and one more character is an option, one
// or two dashes alike, its value after the first "=". "--" ends the options
// and is dropped; the first other argument (a lone "-" included) ends them
// and is kept. The flags view `args`, which must outlive them.
class FlagLexer {
 public:
  // `show` words the argument in the "bad flag syntax" message; without one
  // it is shown as typed.
  explicit FlagLexer(const std::vector<std::string>& args,
                     ShowArgument show = nullptr);

  // Reads the next option into `*flag`, or sets done() when the options end
  // (and on every call after). Fails with "bad flag syntax: " and the shown
  // argument for one of three or more dashes, or of one or two dashes and
  // then "=".
  base::Status Next(Flag* flag);

  // For an option that needs a value: when "=" gave none, takes the next
  // argument, whatever it is, as `flag->value`. Fails with "flag needs an
  // argument: -" and the name when there is none.
  base::Status TakeValue(Flag* flag);

  // Whether the options have ended.
  bool done() const { return done_; }

  // For a command line whose options may also follow an operand: when the
  // options ended at an operand (not at "--" or at the end), takes it into
  // `*operand` and reads options again after it, so that Next() goes on.
  // Returns false, changing nothing, otherwise.
  bool TakeOperand(std::string_view* operand);

  // The arguments after the options (after "--" when that ended them); empty
  // until done().
  std::span<const std::string> rest() const;

 private:
  const std::vector<std::string>& args_;
  ShowArgument show_;
  size_t next_ = 0;
  bool done_ = false;
  bool at_operand_ = false;  // done_ at the operand args_[next_]
};

// The failure for an option name the program does not know: "flag provided
// but not defined: -" and the name.
base::Status UndefinedFlag(std::string_view name);

// The failure for a value that the option `flag` cannot take: "invalid
// value " and the value quoted (base::QuoteForMessage) as `show` words it
// (as typed without one), " for -", the name, ": " and `why`; for instance
// `invalid value "0" for -jobs: not a whole number from 1 to 100000`.
base::Status InvalidFlagValue(const Flag& flag, std::string_view why,
                              ShowArgument show = nullptr);

// The failure for a switch given a word that is no boolean word
// (ReadSwitch), worded as InvalidFlagValue words it but with "invalid
// boolean value" and the reason "parse error": `invalid boolean value "yes"
// for -isFirst: parse error`.
base::Status InvalidSwitchValue(const Flag& flag, ShowArgument show = nullptr);

// Reads a boolean word: "1", "t", "T", "true", "TRUE" and "True" are true,
// "0", "f", "F", "false", "FALSE" and "False" false. Returns false, leaving
// `*value`, for any other word: whether a word is one, for ReadSwitch, which
// tells the failure.
bool ParseBool(std::string_view word, bool* value);

// Sets `*value` to the value of a switch: true when "=" gave none, else the
// boolean word after it. Fails with InvalidSwitchValue(flag, show), leaving
// `*value`, when that is no boolean word.
base::Status ReadSwitch(const Flag& flag, bool* value,
                        ShowArgument show = nullptr);

}  // namespace cli

#endif  // CLI_FLAG_LEXER_H_

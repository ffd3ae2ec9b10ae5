#include "cli/flag_lexer.h"

#include <string>
#include <utility>

#include "base/quote.h"

namespace cli {

using base::Status;

namespace {

// "invalid <kind>value <quoted value> for -<name>: <why>".
Status InvalidValueOfKind(std::string_view kind, const Flag& flag,
                          std::string_view why, ShowArgument show) {
  std::string shown =
      show != nullptr ? show(flag.value) : std::string(flag.value);
  std::string message = "invalid ";
  message += kind;
  message += "value ";
  message += base::QuoteForMessage(shown);
  message += " for -";
  message += flag.name;
  message += ": ";
  message += why;
  return Status::Error(std::move(message));
}

}  // namespace

FlagLexer::FlagLexer(const std::vector<std::string>& args, ShowArgument show)
    : args_(args), show_(show) {}

Status FlagLexer::Next(Flag* flag) {
  *flag = Flag();
  if (done_) return Status::Ok();
  if (next_ == args_.size()) {
    done_ = true;
    return Status::Ok();
  }
  const std::string& arg = args_[next_];
  if (arg.size() < 2 || arg[0] != '-') {
    done_ = true;
    at_operand_ = true;
    return Status::Ok();
  }
  size_t dashes = 1;
  if (arg[1] == '-') {
    if (arg.size() == 2) {  // "--"
      ++next_;
      done_ = true;
      return Status::Ok();
    }
    dashes = 2;
  }
  std::string_view name = std::string_view(arg).substr(dashes);
  if (name[0] == '-' || name[0] == '=') {
    return Status::Error("bad flag syntax: " +
                         (show_ != nullptr ? show_(arg) : arg));
  }
  ++next_;
  if (size_t eq = name.find('='); eq != std::string_view::npos) {
    flag->has_value = true;
    flag->value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  flag->name = name;
  return Status::Ok();
}

Status FlagLexer::TakeValue(Flag* flag) {
  if (flag->has_value) return Status::Ok();
  if (next_ == args_.size()) {
    return Status::Error("flag needs an argument: -" + std::string(flag->name));
  }
  flag->has_value = true;
  flag->value = args_[next_++];
  return Status::Ok();
}

bool FlagLexer::TakeOperand(std::string_view* operand) {
  if (!at_operand_) return false;
  *operand = args_[next_++];
  done_ = false;
  at_operand_ = false;
  return true;
}

std::span<const std::string> FlagLexer::rest() const {
  if (!done_) return {};
  return std::span<const std::string>(args_).subspan(next_);
}

Status UndefinedFlag(std::string_view name) {
  return Status::Error("flag provided but not defined: -" + std::string(name));
}

Status InvalidFlagValue(const Flag& flag, std::string_view why,
                        ShowArgument show) {
  return InvalidValueOfKind("", flag, why, show);
}

Status InvalidSwitchValue(const Flag& flag, ShowArgument show) {
  return InvalidValueOfKind("boolean ", flag, "parse error", show);
}

bool ParseBool(std::string_view word, bool* value) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (word == t) {
      *value = true;
      return true;
    }
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (word == f) {
      *value = false;
      return true;
    }
  }
  return false;
}

Status ReadSwitch(const Flag& flag, bool* value, ShowArgument show) {
  if (!flag.has_value) {
    *value = true;
    return Status::Ok();
  }
  if (!ParseBool(flag.value, value)) return InvalidSwitchValue(flag, show);
  return Status::Ok();
}

}  // namespace cli

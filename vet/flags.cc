#include "vet/flags.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "catalog/quote.h"

namespace vet {
namespace {

constexpr int kMaxJobs = 100000;
constexpr double kMaxTimeoutSeconds = 86400;

// Returns false for a word that is no boolean.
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

// Parses the whole of `word` as a number of type T; false when it is not one.
template <typename T>
bool ParseNumber(std::string_view word, T* value) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  return ec == std::errc() && ptr == end && !word.empty();
}

FlagsResult Error(std::string message) {
  FlagsResult result;
  result.outcome = FlagsResult::Outcome::kError;
  result.error = std::move(message);
  return result;
}

FlagsResult Outcome(FlagsResult::Outcome outcome) {
  FlagsResult result;
  result.outcome = outcome;
  return result;
}

std::string InvalidValue(std::string_view value, std::string_view name,
                         std::string_view why) {
  return "invalid value " + catalog::QuoteForMessage(value) + " for -" +
         std::string(name) + ": " + std::string(why);
}

}  // namespace

FlagsResult ParseFlags(const std::vector<std::string>& args) {
  Options options;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--"
        ++i;
        break;
      }
      dashes = 2;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Error("bad flag syntax: " + arg);
    }
    bool has_value = false;
    std::string_view value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      has_value = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "links" || name == "json") {
      bool flag = true;
      if (has_value && !ParseBool(value, &flag)) {
        return Error(InvalidValue(value, name, "parse error"));
      }
      (name == "links" ? options.links : options.json) = flag;
    } else if (name == "jobs" || name == "timeout") {
      if (!has_value) {
        if (i + 1 == args.size()) {
          return Error("flag needs an argument: -" + std::string(name));
        }
        value = args[++i];
      }
      if (name == "jobs") {
        int jobs = 0;
        if (!ParseNumber(value, &jobs) || jobs < 1 || jobs > kMaxJobs) {
          return Error(
              InvalidValue(value, name, "not a whole number from 1 to 100000"));
        }
        options.jobs = jobs;
      } else {
        double seconds = 0;
        if (!ParseNumber(value, &seconds) || !(seconds > 0) ||
            seconds > kMaxTimeoutSeconds) {
          return Error(InvalidValue(
              value, name,
              "not a number of seconds above 0 and at most 86400"));
        }
        options.timeout_seconds = seconds;
      }
    } else if (name == "version") {
      return Outcome(FlagsResult::Outcome::kVersion);
    } else if (name == "h" || name == "help") {
      return Outcome(FlagsResult::Outcome::kHelp);
    } else {
      return Error("flag provided but not defined: -" + std::string(name));
    }
  }
  if (i < args.size()) options.dir = args[i++];
  if (i < args.size()) {
    return Error("unexpected argument after the list directory: " +
                 catalog::QuoteForMessage(args[i]));
  }
  FlagsResult result;
  result.options = std::move(options);
  return result;
}

std::string UsageText(std::string_view program) {
  std::string usage = "Usage: ";
  usage += program;
  usage +=
      " [options] [DIR]\n"
      "Checks the list in DIR (default .).\n"
      "  -h, -help\n"
      "    \tprint this text\n"
      "  -jobs N\n"
      "    \trequests in flight at once, at most 8 to one host (default 128)\n"
      "  -json\n"
      "    \twrite the report as one JSON document\n"
      "  -links\n"
      "    \talso request every entry's link\n"
      "  -timeout SECONDS\n"
      "    \tlimit of one request (default 20)\n"
      "  -version\n"
      "    \tprint the version\n";
  return usage;
}

}  // namespace vet

/*
 * Turns the arguments after the program name into an Options, or into a one-line error, and builds
 * the usage text. ParseFlags pulls flags from a cli::FlagLexer in a loop, accepts one list
 * directory among them, and gathers the values in a local Options that is moved out once the whole
 * line has passed. Checks that need the final values wait until the loop is over.
 */
#include "vet/run/flags.h"

#include <charconv>
#include <cmath>
#include <span>
#include <system_error>

#include "base/quote.h"
#include "cli/common_options.h"
#include "cli/flag_lexer.h"
#include "web/url.h"

namespace vet {
namespace {

using base::Status;

// Both bounds are themselves allowed. Their numbers are spelled out again in the error messages of
// ParseFlags, so the two must change together.
constexpr int kMaxJobs = 100000;
constexpr double kMaxTimeoutSeconds = 86400;

// Parses the whole of `word` as a number of type T; false when it is not one.
template <typename T>
bool ParseNumber(std::string_view word, T* value) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  // Reaching `end` is what rejects "4x": from_chars stores 4 and stops at the x. So `*value` may
  // have been written even when the result is false.
  return ec == std::errc() && ptr == end && !word.empty();
}

// Takes the same redaction as the lexer in ParseFlags, since the message quotes what the user
// typed.
Status InvalidValue(const cli::Flag& flag, std::string_view why) {
  return cli::InvalidFlagValue(flag, why, web::RedactCredentials);
}

}  // namespace

Status ParseFlags(const std::vector<std::string>& args, Options* parsed) {
  *parsed = Options();
  // Kept apart from `*parsed` until the end, so a bad command line leaves the defaults there, not
  // half-read values.
  Options options;
  cli::FlagLexer lexer(args, web::RedactCredentials);
  cli::Flag flag;
  bool has_dir = false;
  while (true) {
    if (Status lexed = lexer.Next(&flag); !lexed.ok()) return lexed;
    if (lexer.done()) {
      // Options may follow the list directory.
      std::string_view operand;
      // A second operand is not taken: it stays in lexer.rest() for the error after the loop.
      if (has_dir || !lexer.TakeOperand(&operand)) break;
      options.dir = operand;
      has_dir = true;
      continue;
    }
    if (flag.name == "links" || flag.name == "json" || flag.name == "github" ||
        flag.name == "repos") {
      // The last arm stands for -repos without testing the name, so a switch added to the
      // condition above needs its own arm here.
      bool* value = flag.name == "links"    ? &options.links
                    : flag.name == "json"   ? &options.json
                    : flag.name == "github" ? &options.github
                                            : &options.repos;
      // vet words a switch's bad word as it words any bad value.
      if (!cli::ReadSwitch(flag, value).ok()) {
        return InvalidValue(flag, "parse error");
      }
    } else if (flag.name == "changed" || flag.name == "summary") {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      // An empty value must fail here, because RunChecks takes an empty string to mean that the
      // option was not given.
      if (flag.value.empty()) return InvalidValue(flag, "empty");
      (flag.name == "changed" ? options.changed : options.summary) = flag.value;
    } else if (flag.name == "jobs") {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      int jobs = 0;
      if (!ParseNumber(flag.value, &jobs) || jobs < 1 || jobs > kMaxJobs) {
        return InvalidValue(flag, "not a whole number from 1 to 100000");
      }
      options.jobs = jobs;
    } else if (flag.name == "cache") {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      if (flag.value.empty()) return InvalidValue(flag, "no file name");
      options.cache = std::string(flag.value);
    } else if (flag.name == "timeout") {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      double seconds = 0;
      // Written as a negated comparison to catch "nan", which from_chars accepts: nan > 0 is
      // false, and so is nan > 86400. "inf" falls to the upper bound.
      if (!ParseNumber(flag.value, &seconds) || !(seconds > 0) ||
          seconds > kMaxTimeoutSeconds) {
        return InvalidValue(
            flag, "not a number of seconds above 0 and at most 86400");
      }
      options.timeout_seconds = seconds;
      // The value alone cannot tell -timeout=20 from the default of 20; LinkOptions needs to know,
      // to let the command line win over the policy.
      options.timeout_given = true;
    } else if (flag.name == "policy") {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      if (flag.value.empty()) return InvalidValue(flag, "no file named");
      options.policy = std::string(flag.value);
    } else if (cli::IsVersionOption(flag.name)) {
      // Set on `*parsed`, which still holds the defaults, so options read earlier are dropped and
      // the checks after the loop are skipped.
      parsed->version = true;
      return Status::Ok();
    } else if (cli::IsHelpOption(flag.name)) {
      parsed->help = true;
      return Status::Ok();
    } else {
      return cli::UndefinedFlag(web::RedactCredentials(flag.name));
    }
  }
  std::span<const std::string> rest = lexer.rest();
  // The loop can end with arguments left and no directory yet, as for "-- -links", where "-links"
  // becomes the directory.
  if (!has_dir && !rest.empty()) {
    options.dir = rest[0];
    rest = rest.subspan(1);
  }
  if (!rest.empty()) {
    return Status::Error(
        "unexpected argument after the list directory: " +
        base::QuoteForMessage(web::RedactCredentials(rest[0])));
  }
  // Checked on the final values, since a later switch can undo an earlier one: "-github -github=0
  // -json" is accepted.
  if (options.json && options.github) {
    return Status::Error("-json and -github cannot be used together");
  }
  *parsed = std::move(options);
  return Status::Ok();
}

// Options are listed alphabetically, with the shared help and version texts put in at their
// places. Defaults come from the web constants, so the text follows them.
std::string UsageText(std::string_view program) {
  std::string usage = "Usage: ";
  usage += program;
  usage +=
      " [options] [DIR]\n"
      "Checks the list in DIR (default .).\n"
      "  -cache FILE\n"
      "    \treuse the recent results kept in FILE, and keep this run's there\n"
      "  -changed REF\n"
      "    \tnetwork checks only of the entries new or changed since git "
      "revision REF\n"
      "  -github\n"
      "    \twrite the problems as GitHub Actions annotations\n";
  usage += cli::kHelpUsage;
  usage +=
      "  -jobs N\n"
      "    \trequests in flight at once, at most " +
      std::to_string(web::kDefaultLinkJobsPerHost) + " to one host (default " +
      std::to_string(web::kDefaultLinkJobs) +
      ")\n"
      "  -json\n"
      "    \twrite the report as one JSON document\n"
      "  -links\n"
      "    \talso request every entry's link and the templates' links\n"
      "  -policy FILE\n"
      "    \tthe policy file (default DIR/vet.json, when there is one)\n"
      "  -repos\n"
      "    \talso ask the code host about every repository (token in "
      "GITHUB_TOKEN)\n"
      "  -summary FILE\n"
      "    \tappend the report to FILE in Markdown\n"
      "  -timeout SECONDS\n"
      "    \tlimit of one request (default " +
      std::to_string(web::kDefaultLinkTimeoutSeconds) + ")\n";
  usage += cli::kVersionUsage;
  return usage;
}

}  // namespace vet

#include "enlist/flags.h"

#include <set>

#include "catalog/quote.h"
#include "cli/flag_lexer.h"
#include "web/url.h"

namespace enlist {
namespace {

using catalog::Status;

constexpr std::string_view kUrl = "url";
constexpr std::string_view kIsFirst = "isFirst";

// The argument as a message shows it: a URL after "=" without its
// credentials.
std::string ShownArgument(std::string_view arg) {
  size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return std::string(arg);
  return std::string(arg.substr(0, eq + 1)) +
         web::RedactCredentials(arg.substr(eq + 1));
}

}  // namespace

Status ParseFlags(const std::vector<std::string>& args, Options* parsed) {
  *parsed = Options();
  Options options;
  std::set<std::string_view> set_names;
  cli::FlagLexer lexer(args, ShownArgument);
  cli::Flag flag;
  while (true) {
    if (Status lexed = lexer.Next(&flag); !lexed.ok()) return lexed;
    if (lexer.done()) break;  // what follows is not read
    if (flag.name == kUrl) {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      options.url = std::string(flag.value);
      set_names.insert(kUrl);
    } else if (flag.name == kIsFirst) {
      if (!cli::ReadSwitch(flag, &options.is_first)) {
        return Status::Error(
            "invalid boolean value " +
            catalog::QuoteForMessage(web::RedactCredentials(flag.value)) +
            " for -" + std::string(kIsFirst) + ": parse error");
      }
      set_names.insert(kIsFirst);
    } else if (flag.name == "h" || flag.name == "help") {
      parsed->help = true;
      return Status::Ok();
    } else {
      return cli::UndefinedFlag(web::RedactCredentials(flag.name));
    }
  }
  options.set_count = static_cast<int>(set_names.size());
  *parsed = std::move(options);
  return Status::Ok();
}

std::string UsageText(std::string_view program) {
  std::string usage = "Usage of ";
  usage += program;
  usage +=
      ":\n"
      "  -isFirst\n"
      "    \tif you add new type, it use\n"
      "  -url string\n"
      "    \tany url\n";
  return usage;
}

}  // namespace enlist

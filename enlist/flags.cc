#include "enlist/flags.h"

#include <set>

#include "catalog/quote.h"
#include "web/url.h"

namespace enlist {
namespace {

using catalog::Status;

constexpr std::string_view kUrl = "url";
constexpr std::string_view kIsFirst = "isFirst";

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

// The argument as a message shows it: a URL after "=" without its
// credentials.
std::string ShownArgument(const std::string& arg) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos) return arg;
  return arg.substr(0, eq + 1) + web::RedactCredentials(arg.substr(eq + 1));
}

}  // namespace

Status ParseFlags(const std::vector<std::string>& args, Options* parsed) {
  *parsed = Options();
  Options options;
  std::set<std::string_view> set_names;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) break;  // "--"
      dashes = 2;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Status::Error("bad flag syntax: " + ShownArgument(arg));
    }
    bool has_value = false;
    std::string_view value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      has_value = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == kUrl) {
      if (!has_value) {
        if (i + 1 == args.size()) {
          return Status::Error("flag needs an argument: -" + std::string(kUrl));
        }
        value = args[++i];
      }
      options.url = std::string(value);
      set_names.insert(kUrl);
    } else if (name == kIsFirst) {
      bool flag = true;
      if (has_value && !ParseBool(value, &flag)) {
        return Status::Error("invalid boolean value " +
                             catalog::QuoteForMessage(value) + " for -" +
                             std::string(kIsFirst) + ": parse error");
      }
      options.is_first = flag;
      set_names.insert(kIsFirst);
    } else if (name == "h" || name == "help") {
      parsed->help = true;
      return Status::Ok();
    } else {
      return Status::Error("flag provided but not defined: -" +
                           std::string(name));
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

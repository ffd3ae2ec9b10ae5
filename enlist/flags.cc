#include "enlist/flags.h"

#include <set>

#include "base/str_cat.h"
#include "cli/common_options.h"
#include "cli/flag_lexer.h"
#include "web/url.h"

namespace enlist {
namespace {

using base::Status;

constexpr std::string_view kUrl = "url";
constexpr std::string_view kIsFirst = "isFirst";
constexpr std::string_view kName = "name";
constexpr std::string_view kDesc = "desc";
constexpr std::string_view kType = "type";
constexpr std::string_view kMethod = "method";
constexpr std::string_view kRemove = "remove";
constexpr std::string_view kEdit = "edit";
constexpr std::string_view kImport = "import";

// The argument as a message shows it: a URL after "=" without its
// credentials.
std::string ShownArgument(std::string_view arg) {
  size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return std::string(arg);
  return std::string(arg.substr(0, eq + 1)) +
         web::RedactCredentials(arg.substr(eq + 1));
}

// The option of `name` that takes a value, or nullptr.
std::optional<std::string>* AnswerOption(Options* options,
                                         std::string_view name) {
  if (name == kName) return &options->name;
  if (name == kDesc) return &options->description;
  if (name == kType) return &options->type;
  if (name == kMethod) return &options->method;
  if (name == kRemove) return &options->remove;
  if (name == kEdit) return &options->edit;
  if (name == kImport) return &options->import;
  return nullptr;
}

}  // namespace

// What would cut the row, or change the Markdown that GitHub makes of it:
// a link of the description's own, a name that changes the row's link, a
// backslash that escapes the row's next character.
std::string_view AnswerFault(std::string_view option, std::string_view value) {
  if (value.empty()) return "the value is empty";
  if (value.find_first_of("\n\r") != std::string_view::npos) {
    return "the value holds a line end, which would end the row";
  }
  for (size_t bar = value.find('|'); bar != std::string_view::npos;
       bar = value.find('|', bar + 1)) {
    // As a table reads a row: a bar after a backslash is text.
    if (bar == 0 || value[bar - 1] != '\\') {
      return "the value holds a \"|\", which would end its cell; write it "
             "\\|";
    }
  }
  bool name = option == kName;
  bool description = option == kDesc;
  if (name) {
    size_t bracket = value.find_first_of("[]");
    if (bracket != std::string_view::npos) {
      return value[bracket] == '['
                 ? "the value holds a \"[\", which would change the row's "
                   "link"
                 : "the value holds a \"]\", which would change the row's "
                   "link";
    }
  }
  if (description && value.find("](") != std::string_view::npos) {
    return "the value holds \"](\", which would make a link of its own";
  }
  if ((name || description) && value.back() == '\\') {
    return "the value ends in a \"\\\", which would escape the row's next "
           "character";
  }
  return {};
}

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
      options.has_url = true;
      set_names.insert(kUrl);
    } else if (flag.name == kIsFirst) {
      if (Status given =
              cli::ReadSwitch(flag, &options.is_first, web::RedactCredentials);
          !given.ok()) {
        return given;
      }
      set_names.insert(kIsFirst);
    } else if (auto* answer = AnswerOption(&options, flag.name)) {
      if (Status taken = lexer.TakeValue(&flag); !taken.ok()) return taken;
      *answer = std::string(flag.value);
      set_names.insert(flag.name);
    } else if (cli::IsHelpOption(flag.name)) {
      parsed->help = true;
      return Status::Ok();
    } else if (cli::IsVersionOption(flag.name)) {
      parsed->version = true;
      return Status::Ok();
    } else {
      return cli::UndefinedFlag(web::RedactCredentials(flag.name));
    }
  }
  if (set_names.contains(kRemove)) {
    // A removal asks nothing and stores nothing, so these have no use.
    for (std::string_view other :
         {kDesc, kEdit, kIsFirst, kMethod, kName, kType, kUrl}) {
      if (set_names.contains(other)) {
        return Status::Error(
            base::StrCat({"-", kRemove, " cannot be used with -", other}));
      }
    }
  }
  if (set_names.contains(kImport)) {
    // An import takes every answer from the list, and adds entries only.
    for (std::string_view other :
         {kDesc, kEdit, kIsFirst, kMethod, kName, kRemove, kType, kUrl}) {
      if (set_names.contains(other)) {
        return Status::Error(
            base::StrCat({"-", kImport, " cannot be used with -", other}));
      }
    }
  }
  if (set_names.contains(kEdit)) {
    // An edit prints no header lines.
    if (set_names.contains(kIsFirst)) {
      return Status::Error(
          base::StrCat({"-", kEdit, " cannot be used with -", kIsFirst}));
    }
    bool changes = false;
    for (std::string_view change : {kDesc, kMethod, kName, kType, kUrl}) {
      changes = changes || set_names.contains(change);
    }
    if (!changes) {
      return Status::Error(base::StrCat(
          {"-", kEdit,
           " needs a change: give -desc, -method, -name, -type or -url"}));
    }
  }
  options.set_count = static_cast<int>(set_names.size());
  *parsed = std::move(options);
  return Status::Ok();
}

Status CheckAnswers(const Options& options) {
  const std::pair<std::string_view, const std::optional<std::string>*>
      answers[] = {{kDesc, &options.description},
                   {kMethod, &options.method},
                   {kName, &options.name},
                   {kType, &options.type}};
  for (const auto& [name, value] : answers) {
    if (!*value) continue;
    if (std::string_view fault = AnswerFault(name, **value); !fault.empty()) {
      return Status::Error(base::StrCat({"-", name, ": ", fault}));
    }
  }
  return Status::Ok();
}

std::string UsageText(std::string_view program) {
  std::string usage = "Usage of ";
  usage += program;
  usage +=
      ":\n"
      "  -desc string\n"
      "    \tthe description, in place of its prompt or the page's title\n"
      "  -edit string\n"
      "    \tchange the entry of this name: only what the other options "
      "give\n"
      "  -import string\n"
      "    \tadd every tool of this Markdown list, keeping every entry "
      "stored\n"
      "  -isFirst\n"
      "    \tif you add new type, it use\n"
      "  -method string\n"
      "    \tthe method, in place of its prompt\n"
      "  -name string\n"
      "    \tthe entry's name, in place of its prompt or the repository's "
      "name\n"
      "  -remove string\n"
      "    \tremove the entry of this name, and do nothing else\n"
      "  -type string\n"
      "    \tthe type, a line of type.lst, in place of the menu\n"
      "  -url string\n"
      "    \tany url\n";
  usage += cli::kVersionUsage;
  return usage;
}

}  // namespace enlist

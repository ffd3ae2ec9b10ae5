#include "enlist/flags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace enlist {
namespace {

// What the dialogue makes of a command line.
enum class Outcome {
  kRun,        // at least one option set
  kNoOptions,  // nothing set
  kHelp,       // -h or -help
  kError,      // a bad command line
};

Outcome OutcomeOf(const base::Status& status, const Options& options) {
  if (!status.ok()) return Outcome::kError;
  if (options.help) return Outcome::kHelp;
  return options.set_count == 0 ? Outcome::kNoOptions : Outcome::kRun;
}

struct FlagsCase {
  const char* name;
  std::vector<std::string> args;
  Outcome outcome;
  std::string url = "";
  bool is_first = false;
  int set_count = 0;
  std::string error = "";
};

TEST(ParseFlagsTest, Table) {
  const FlagsCase cases[] = {
      {"nothing", {}, Outcome::kNoOptions},
      {"url without the option", {"https://x.org"}, Outcome::kNoOptions},
      {"lone dash ends options", {"-", "-url", "u"}, Outcome::kNoOptions},
      {"double dash ends options", {"--", "-url", "u"}, Outcome::kNoOptions},
      {"url next argument",
       {"-url", "https://x.org"},
       Outcome::kRun,
       "https://x.org",
       false,
       1},
      {"two dashes", {"--url", "u", "--isFirst"}, Outcome::kRun, "u", true, 2},
      {"url with =", {"-url=a=b"}, Outcome::kRun, "a=b", false, 1},
      {"url with empty =", {"-url="}, Outcome::kRun, "", false, 1},
      {"url takes the next argument whatever it is",
       {"-url", "-isFirst"},
       Outcome::kRun,
       "-isFirst",
       false,
       1},
      {"url takes a double dash",
       {"-url", "--"},
       Outcome::kRun,
       "--",
       false,
       1},
      {"isFirst alone", {"-isFirst"}, Outcome::kRun, "", true, 1},
      {"isFirst=false still counts",
       {"-isFirst=false"},
       Outcome::kRun,
       "",
       false,
       1},
      {"boolean words",
       {"-isFirst=0", "-isFirst=T", "--isFirst=True"},
       Outcome::kRun,
       "",
       true,
       1},
      {"last value wins",
       {"-url", "a", "-url=b", "-isFirst=1", "-isFirst=F"},
       Outcome::kRun,
       "b",
       false,
       2},
      {"a word ends the options",
       {"-isFirst", "false", "-url", "https://x.org"},
       Outcome::kRun,
       "",
       true,
       1},
      {"options after the end are not checked",
       {"-url=u", "x", "-bogus"},
       Outcome::kRun,
       "u",
       false,
       1},
      {"help", {"-h"}, Outcome::kHelp},
      {"help long", {"--help"}, Outcome::kHelp},
      {"help after an option", {"-url=u", "-help"}, Outcome::kHelp},
      {"unknown",
       {"-x"},
       Outcome::kError,
       "",
       false,
       0,
       "flag provided but not defined: -x"},
      {"unknown with value",
       {"--URL=https://x"},
       Outcome::kError,
       "",
       false,
       0,
       "flag provided but not defined: -URL"},
      {"name is case sensitive",
       {"-isfirst"},
       Outcome::kError,
       "",
       false,
       0,
       "flag provided but not defined: -isfirst"},
      {"url last",
       {"-isFirst", "-url"},
       Outcome::kError,
       "",
       false,
       0,
       "flag needs an argument: -url"},
      {"bad boolean",
       {"-isFirst=yes"},
       Outcome::kError,
       "",
       false,
       0,
       "invalid boolean value \"yes\" for -isFirst: parse error"},
      {"empty boolean",
       {"-isFirst="},
       Outcome::kError,
       "",
       false,
       0,
       "invalid boolean value \"\" for -isFirst: parse error"},
      {"boolean value quoted with escapes",
       {"-isFirst=a\"b\\c\td"},
       Outcome::kError,
       "",
       false,
       0,
       "invalid boolean value \"a\\\"b\\\\c\\td\" for -isFirst: parse error"},
      {"three dashes",
       {"---url", "u"},
       Outcome::kError,
       "",
       false,
       0,
       "bad flag syntax: ---url"},
      {"three dashes alone",
       {"---"},
       Outcome::kError,
       "",
       false,
       0,
       "bad flag syntax: ---"},
      {"dash equals",
       {"-=x"},
       Outcome::kError,
       "",
       false,
       0,
       "bad flag syntax: -=x"},
      {"three dashes with a URL that carries a token",
       {"---url=https://tok@github.com/o/r"},
       Outcome::kError,
       "",
       false,
       0,
       "bad flag syntax: ---url=https://***@github.com/o/r"},
      {"two dashes equals",
       {"--="},
       Outcome::kError,
       "",
       false,
       0,
       "bad flag syntax: --="},
      {"error after a good option",
       {"-url", "u", "-y=1"},
       Outcome::kError,
       "",
       false,
       0,
       "flag provided but not defined: -y"},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    base::Status status = ParseFlags(c.args, &options);
    EXPECT_EQ(OutcomeOf(status, options), c.outcome);
    EXPECT_EQ(status.message(), c.error);
    if (c.outcome == Outcome::kRun) {
      EXPECT_EQ(options.url, c.url);
      EXPECT_EQ(options.is_first, c.is_first);
      EXPECT_EQ(options.set_count, c.set_count);
    }
  }
}

// The answers, -remove and -version.
TEST(ParseFlagsTest, AnswersRemovalAndVersion) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string error = "";
    Options want = {};
  };
  auto answers = [](std::optional<std::string> name,
                    std::optional<std::string> desc,
                    std::optional<std::string> type,
                    std::optional<std::string> method, int set_count) {
    Options options;
    options.name = std::move(name);
    options.description = std::move(desc);
    options.type = std::move(type);
    options.method = std::move(method);
    options.set_count = set_count;
    return options;
  };
  auto removal = [](std::string name) {
    Options options;
    options.remove = std::move(name);
    options.set_count = 1;
    return options;
  };
  Options version;
  version.version = true;
  const Case cases[] = {
      {"each answer, = or the next argument, one dash or two",
       {"-name", "n", "--desc=a = b", "-type=Scanner", "--method", "XSS"},
       "",
       answers("n", "a = b", "Scanner", "XSS", 4)},
      {"the next argument whatever it is",
       {"-name", "-desc", "-method", "--"},
       "",
       answers("-desc", std::nullopt, std::nullopt, "--", 2)},
      {"empty and unchecked values are taken; the last wins",
       {"-name=", "-desc", "a|b\nc", "-name=x"},
       "",
       answers("x", "a|b\nc", std::nullopt, std::nullopt, 2)},
      {"answers with the URL",
       {"-url", "u", "-desc", "d"},
       "",
       [] {
         Options o;
         o.url = "u";
         o.has_url = true;
         o.description = "d";
         o.set_count = 2;
         return o;
       }()},
      {"an edit of the empty URL",
       {"-edit", "tool", "-url="},
       "",
       [] {
         Options o;
         o.edit = "tool";
         o.has_url = true;
         o.set_count = 2;
         return o;
       }()},
      {"an edit without a change",
       {"-edit", "tool"},
       "-edit needs a change: give -desc, -method, -name, -type or -url"},
      {"an edit with -isFirst",
       {"-edit=tool", "-isFirst", "-desc=d"},
       "-edit cannot be used with -isFirst"},
      {"an edit with a removal",
       {"-edit=tool", "-remove=tool", "-desc=d"},
       "-remove cannot be used with -desc"},
      {"a removal with an edit",
       {"-edit=tool", "-remove=tool"},
       "-remove cannot be used with -edit"},
      {"removal", {"-remove", "tool"}, "", removal("tool")},
      {"removal of the empty name", {"--remove="}, "", removal("")},
      {"version", {"-version"}, "", version},
      {"version with two dashes and a value", {"--version=no"}, "", version},
      {"version stops the reading",
       {"-url=u", "-version", "-bogus"},
       "",
       version},
      {"an answer as the last argument",
       {"-url=u", "-desc"},
       "flag needs an argument: -desc"},
      {"removal as the last argument",
       {"-remove"},
       "flag needs an argument: -remove"},
      {"removal with a URL",
       {"-remove", "x", "-url", "u"},
       "-remove cannot be used with -url"},
      {"removal with an answer, named in name order",
       {"-type=t", "-name=n", "-remove=x"},
       "-remove cannot be used with -name"},
      {"removal with -isFirst",
       {"-isFirst", "-remove", "x"},
       "-remove cannot be used with -isFirst"},
      {"an import",
       {"-import", "README.md"},
       "",
       [] {
         Options o;
         o.import = "README.md";
         o.set_count = 1;
         return o;
       }()},
      {"an import with a URL",
       {"-import=a.md", "-url=u"},
       "-import cannot be used with -url"},
      {"an import with an edit",
       {"-edit=x", "-import=a.md"},
       "-import cannot be used with -edit"},
      {"an import with a removal",
       {"-import=a.md", "-remove=x"},
       "-import cannot be used with -remove"},
      {"an import with answers, named in name order",
       {"-type=t", "-import=a.md", "-desc=d"},
       "-import cannot be used with -desc"},
      {"an import with -isFirst",
       {"-isFirst", "-import=a.md"},
       "-import cannot be used with -isFirst"},
      {"names are case sensitive",
       {"-Name=x"},
       "flag provided but not defined: -Name"},
      {"no short forms", {"-n=x"}, "flag provided but not defined: -n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    base::Status status = ParseFlags(c.args, &options);
    EXPECT_EQ(status.message(), c.error);
    if (!status.ok()) continue;
    EXPECT_EQ(options.url, c.want.url);
    EXPECT_EQ(options.has_url, c.want.has_url);
    EXPECT_EQ(options.edit, c.want.edit);
    EXPECT_EQ(options.name, c.want.name);
    EXPECT_EQ(options.description, c.want.description);
    EXPECT_EQ(options.type, c.want.type);
    EXPECT_EQ(options.method, c.want.method);
    EXPECT_EQ(options.remove, c.want.remove);
    EXPECT_EQ(options.version, c.want.version);
    EXPECT_EQ(options.set_count, c.want.set_count);
  }
}

TEST(CheckAnswersTest, RefusesWhatWouldCutTheRow) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } kCases[] = {
      {"no answer", {"-url=u"}, ""},
      {"plain values",
       {"-name=n", "-desc=a tool [x] (y)", "-type=T", "-method=XSS"},
       ""},
      {"brackets and backslashes where the row's Markdown keeps them",
       {"-name=a\\b", "-desc=[x]\\(y)", "-type=[T]\\", "-method=](\\"},
       ""},
      {"escaped bars", {"-desc=a \\| b \\\\| c", "-name=\\|"}, ""},
      {"empty", {"-method="}, "-method: the value is empty"},
      {"line feed",
       {"-name=a\nb"},
       "-name: the value holds a line end, which would end the row"},
      {"carriage return",
       {"-desc=a\r"},
       "-desc: the value holds a line end, which would end the row"},
      {"bare bar",
       {"-type=a|b"},
       "-type: the value holds a \"|\", which would end its cell; write it "
       "\\|"},
      {"bar first",
       {"-desc=|"},
       "-desc: the value holds a \"|\", which would end its cell; write it "
       "\\|"},
      {"bare bar after an escaped one",
       {"-desc=\\||"},
       "-desc: the value holds a \"|\", which would end its cell; write it "
       "\\|"},
      {"a link in the description",
       {"-desc=see [x](https://evil.example/)"},
       "-desc: the value holds \"](\", which would make a link of its own"},
      {"an opening bracket in the name",
       {"-name=a](https://evil.example/)["},
       "-name: the value holds a \"]\", which would change the row's link"},
      {"a closing bracket in the name",
       {"-name=[a"},
       "-name: the value holds a \"[\", which would change the row's link"},
      {"a name ending in a backslash",
       {"-name=a\\"},
       "-name: the value ends in a \"\\\", which would escape the row's "
       "next character"},
      {"a description ending in a backslash",
       {"-desc=a \\\\"},
       "-desc: the value ends in a \"\\\", which would escape the row's "
       "next character"},
      {"the first in name order is told",
       {"-type=", "-name=", "-method=", "-desc="},
       "-desc: the value is empty"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Options options;
    ASSERT_TRUE(ParseFlags(c.args, &options).ok());
    EXPECT_EQ(CheckAnswers(options).message(), c.error);
  }
}

TEST(UsageTextTest, NamesTheProgramAsInvokedAndEveryOptionInNameOrder) {
  EXPECT_EQ(UsageText("./bin/enlist"),
            "Usage of ./bin/enlist:\n"
            "  -desc string\n"
            "    \tthe description, in place of its prompt or the page's "
            "title\n"
            "  -edit string\n"
            "    \tchange the entry of this name: only what the other options "
            "give\n"
            "  -import string\n"
            "    \tadd every tool of this Markdown list, keeping every entry"
            " stored\n"
            "  -isFirst\n"
            "    \tif you add new type, it use\n"
            "  -method string\n"
            "    \tthe method, in place of its prompt\n"
            "  -name string\n"
            "    \tthe entry's name, in place of its prompt or the "
            "repository's name\n"
            "  -remove string\n"
            "    \tremove the entry of this name, and do nothing else\n"
            "  -type string\n"
            "    \tthe type, a line of type.lst, in place of the menu\n"
            "  -url string\n"
            "    \tany url\n"
            "  -version\n"
            "    \tprint the version\n");
}

}  // namespace
}  // namespace enlist

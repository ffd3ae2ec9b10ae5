#include "enlist/flags.h"

#include <gtest/gtest.h>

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

Outcome OutcomeOf(const catalog::Status& status, const Options& options) {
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
    catalog::Status status = ParseFlags(c.args, &options);
    EXPECT_EQ(OutcomeOf(status, options), c.outcome);
    EXPECT_EQ(status.message(), c.error);
    if (c.outcome == Outcome::kRun) {
      EXPECT_EQ(options.url, c.url);
      EXPECT_EQ(options.is_first, c.is_first);
      EXPECT_EQ(options.set_count, c.set_count);
    }
  }
}

TEST(UsageTextTest, NamesTheProgramAsInvoked) {
  EXPECT_EQ(UsageText("./bin/enlist"),
            "Usage of ./bin/enlist:\n"
            "  -isFirst\n"
            "    \tif you add new type, it use\n"
            "  -url string\n"
            "    \tany url\n");
}

}  // namespace
}  // namespace enlist

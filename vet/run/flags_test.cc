/*
 * Checks how ParseFlags reads command lines and what UsageText prints. A table runs whole command
 * lines through ParseFlags, reduces the status and options to an Outcome, and compares the exact
 * error text and, for lines that lead to a run, the option values. Options that the table does not
 * compare, such as -repos, -cache and -policy, have tests of their own. The usage tests search the
 * text for the option lines and the defaults shown to the user.
 */
#include "vet/run/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

// What the driver makes of a command line.
enum class Outcome {
  kRun,      // check the list
  kHelp,     // -h or -help
  kVersion,  // -version
  kError,    // a bad command line
};

// Tests in the same order as RunCommandLine: error, help, version, run. The status comes first
// because a failed parse leaves default options, which would otherwise look like a run.
Outcome OutcomeOf(const base::Status& status, const Options& options) {
  if (!status.ok()) return Outcome::kError;
  if (options.help) return Outcome::kHelp;
  return options.version ? Outcome::kVersion : Outcome::kRun;
}

// One row of the table. The defaults let a row stop after `outcome`: it then expects an empty
// message and, for kRun, the default options.
struct FlagsCase {
  const char* label;
  std::vector<std::string> args;
  Outcome outcome;
  // Compared in successful rows too, where the message must be empty.
  std::string error = "";
  // Read for kRun rows alone; in the others it has no effect.
  Options options = {};
};

// Fills the first five fields of Options by position, so it depends on their order in flags.h.
// Swapping `links` and `json` there would still compile and would exchange their meaning here.
Options With(std::string dir, bool links, bool json, int jobs, double timeout) {
  return Options{std::move(dir), links, json, jobs, timeout};
}

// Sets its fields by name, as they are not next to each other in Options; the others keep their
// defaults.
Options WithReports(std::string dir, std::string changed, bool github,
                    std::string summary) {
  Options options;
  options.dir = std::move(dir);
  options.changed = std::move(changed);
  options.github = github;
  options.summary = std::move(summary);
  return options;
}

TEST(ParseFlagsTest, Table) {
  // Rows built by With spell out the defaults 128 and 20, so they fail if the web constants
  // change, while rows without options follow the constants. Some rows pin where reading stops:
  // "--help -bogus" is help because the unknown flag is never reached, and in "a -links b" the
  // directory is "a", so "b" is left over and named in the error.
  const FlagsCase cases[] = {
      {"nothing: the current directory", {}, Outcome::kRun},
      {"a directory",
       {"lists/a"},
       Outcome::kRun,
       "",
       With("lists/a", false, false, 128, 20)},
      {"one or two dashes, = or next argument",
       {"--links", "-json", "-jobs", "4", "--timeout=1.5", "d"},
       Outcome::kRun,
       "",
       With("d", true, true, 4, 1.5)},
      {"boolean words, last wins",
       {"-links=1", "-links=false", "-json=T"},
       Outcome::kRun,
       "",
       With(".", false, true, 128, 20)},
      {"double dash ends the options",
       {"--", "-links"},
       Outcome::kRun,
       "",
       With("-links", false, false, 128, 20)},
      {"lone dash is a directory",
       {"-"},
       Outcome::kRun,
       "",
       With("-", false, false, 128, 20)},
      {"help", {"-h"}, Outcome::kHelp},
      {"help long", {"--help", "-bogus"}, Outcome::kHelp},
      {"version", {"-version"}, Outcome::kVersion},
      {"unknown",
       {"-link"},
       Outcome::kError,
       "flag provided but not defined: -link"},
      {"jobs without a value",
       {"-jobs"},
       Outcome::kError,
       "flag needs an argument: -jobs"},
      {"jobs zero",
       {"-jobs=0"},
       Outcome::kError,
       "invalid value \"0\" for -jobs: not a whole number from 1 to 100000"},
      {"jobs not a number",
       {"-jobs", "4x"},
       Outcome::kError,
       "invalid value \"4x\" for -jobs: not a whole number from 1 to 100000"},
      {"timeout negative",
       {"-timeout=-1"},
       Outcome::kError,
       "invalid value \"-1\" for -timeout: not a number of seconds above 0 "
       "and at most 86400"},
      {"timeout nan",
       {"-timeout", "nan"},
       Outcome::kError,
       "invalid value \"nan\" for -timeout: not a number of seconds above 0 "
       "and at most 86400"},
      {"bad boolean",
       {"-json=yes"},
       Outcome::kError,
       "invalid value \"yes\" for -json: parse error"},
      {"three dashes",
       {"---links"},
       Outcome::kError,
       "bad flag syntax: ---links"},
      {"two directories",
       {"a", "b"},
       Outcome::kError,
       "unexpected argument after the list directory: \"b\""},
      {"options after the directory",
       {"a", "-links", "--jobs=3"},
       Outcome::kRun,
       "",
       With("a", true, false, 3, 20)},
      {"help after the directory", {"a", "-h"}, Outcome::kHelp},
      {"two directories around an option",
       {"a", "-links", "b"},
       Outcome::kError,
       "unexpected argument after the list directory: \"b\""},
      {"double dash after the directory",
       {"a", "--", "-links"},
       Outcome::kError,
       "unexpected argument after the list directory: \"-links\""},
      {"changed, github and summary",
       {"-changed", "HEAD~1", "-github", "d", "-summary=out.md"},
       Outcome::kRun,
       "",
       WithReports("d", "HEAD~1", true, "out.md")},
      {"github switched off again",
       {"-github", "-github=0", "-json"},
       Outcome::kRun,
       "",
       With(".", false, true, 128, 20)},
      {"changed without a value",
       {"-changed"},
       Outcome::kError,
       "flag needs an argument: -changed"},
      {"empty changed",
       {"-changed="},
       Outcome::kError,
       "invalid value \"\" for -changed: empty"},
      {"empty summary",
       {"-summary", ""},
       Outcome::kError,
       "invalid value \"\" for -summary: empty"},
      {"json and github",
       {"-json", "d", "-github"},
       Outcome::kError,
       "-json and -github cannot be used together"},
  };
  for (const FlagsCase& c : cases) {
    // Adds the label to a failure's output; without it the shared EXPECT lines would not tell
    // which row failed.
    SCOPED_TRACE(c.label);
    // Fresh for each row, so no row can pass on values left by the one before.
    Options options;
    base::Status status = ParseFlags(c.args, &options);
    EXPECT_EQ(OutcomeOf(status, options), c.outcome);
    EXPECT_EQ(status.message(), c.error);
    // After help, version or an error the other options carry no meaning, so they are not
    // compared.
    if (c.outcome == Outcome::kRun) {
      EXPECT_EQ(options.dir, c.options.dir);
      EXPECT_EQ(options.links, c.options.links);
      EXPECT_EQ(options.json, c.options.json);
      EXPECT_EQ(options.jobs, c.options.jobs);
      // Exact comparison of doubles is fine here: 20 and 1.5 have exact binary forms.
      EXPECT_EQ(options.timeout_seconds, c.options.timeout_seconds);
      EXPECT_EQ(options.changed, c.options.changed);
      EXPECT_EQ(options.github, c.options.github);
      EXPECT_EQ(options.summary, c.options.summary);
    }
  }
}

// One Options object serves all the calls, so the test also relies on ParseFlags resetting it at
// the start.
TEST(ParseFlagsTest, RepositoriesAndTheCache) {
  Options options;
  // ASSERT rather than EXPECT, because the checks below would say nothing useful about a line that
  // failed to parse.
  ASSERT_TRUE(ParseFlags({"-repos", "--cache", "c.json", "d"}, &options).ok());
  EXPECT_TRUE(options.repos);
  EXPECT_EQ(options.cache, "c.json");
  EXPECT_EQ(options.dir, "d");
  ASSERT_TRUE(
      ParseFlags({"-repos=false", "-cache=x", "-cache=y"}, &options).ok());
  // The -repos of the first call was true, and the last of the two -cache values is the one kept.
  EXPECT_FALSE(options.repos);
  EXPECT_EQ(options.cache, "y");
  // An empty command line must bring `cache` back from "y" to empty.
  ASSERT_TRUE(ParseFlags({}, &options).ok());
  EXPECT_FALSE(options.repos);
  EXPECT_EQ(options.cache, "");
  // With no next argument the lexer's TakeValue fails; with "-cache=" below there is a value, but
  // an empty one, which ParseFlags refuses in its own words.
  EXPECT_EQ(ParseFlags({"-cache"}, &options).message(),
            "flag needs an argument: -cache");
  EXPECT_EQ(ParseFlags({"-cache="}, &options).message(),
            "invalid value \"\" for -cache: no file name");
  EXPECT_EQ(ParseFlags({"-repos=maybe"}, &options).message(),
            "invalid value \"maybe\" for -repos: parse error");
  // The indent and the line end are part of the search, so the option must stand on a line of its
  // own.
  EXPECT_NE(UsageText("vet").find("  -cache FILE\n"), std::string::npos);
  EXPECT_NE(UsageText("vet").find("  -repos\n"), std::string::npos);
}

TEST(ParseFlagsTest, PolicyFileAndWhetherTheTimeoutWasGiven) {
  Options options;
  // Without -policy the optional stays unset, which sends LoadRunPolicy to the list's own policy
  // file.
  ASSERT_TRUE(ParseFlags({"d"}, &options).ok());
  EXPECT_FALSE(options.policy.has_value());
  EXPECT_FALSE(options.timeout_given);
  // The timeout given equals the default on purpose: `timeout_given` is then the one sign that the
  // option was there.
  ASSERT_TRUE(
      ParseFlags({"-policy", "a.json", "--policy=b/p.json", "-timeout=20", "d"},
                 &options)
          .ok());
  // Compares with the value held; an unset optional would be unequal to the string and fail.
  EXPECT_EQ(options.policy, "b/p.json");
  EXPECT_TRUE(options.timeout_given);
  EXPECT_EQ(ParseFlags({"-policy"}, &options).message(),
            "flag needs an argument: -policy");
  EXPECT_EQ(ParseFlags({"-policy="}, &options).message(),
            "invalid value \"\" for -policy: no file named");
}

TEST(UsageTextTest, NamesTheProgramAndEveryOption) {
  std::string usage = UsageText("./bin/vet");
  // The program is printed as it was invoked, path included.
  EXPECT_TRUE(usage.starts_with("Usage: ./bin/vet [options] [DIR]\n"));
  // -cache and -repos are not in this list; the test of those two options looks for them.
  for (const char* option :
       {"-changed REF\n", "-github\n", "-h, -help\n", "-jobs N\n", "-json\n",
        "-links\n", "-policy FILE\n", "-summary FILE\n", "-timeout SECONDS\n",
        "-version\n"}) {
    // Prints the option sought, since the loop shares one EXPECT.
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(UsageTextTest, GivesTheLinkCheckDefaults) {
  std::string usage = UsageText("vet");
  // The numbers are literals, not the web constants, so changing a default fails here until the
  // expected text is changed as well.
  EXPECT_NE(usage.find("  -jobs N\n    \trequests in flight at once, at most 8 "
                       "to one host (default 128)\n"),
            std::string::npos);
  // Expects "20" with no decimals, so the constant must print as a whole number through
  // std::to_string.
  EXPECT_NE(usage.find("  -timeout SECONDS\n    \tlimit of one request "
                       "(default 20)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vet

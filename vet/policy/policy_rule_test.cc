/*
 * Checks the two rules that warn of unused parts of a policy. Each test reads a policy from JSON
 * text and a small catalogue from text in memory, then runs a rule on the pair and looks at the
 * problems it appended. The policy comes from ReadPolicy rather than being filled by hand, because
 * the warnings carry the line and column that reading recorded.
 */
#include "vet/policy/policy_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

TEST(CheckExcludePatternsTest, WarnsOfEachPatternThatMatchesNoLink) {
  Policy policy;
  ASSERT_TRUE(ReadPolicy(R"({"links": {"exclude": [
  {"pattern": "^https://www\\.reddit\\.com/"},
  {"pattern": "gone\\.example"},
  {"pattern": "secret"},
  {"pattern": "^https://x\\.org/"}]}})",
                         "list/vet.json", &policy)
                  .ok());
  list::LoadedEntries catalogue;
  // The user info is not what a pattern is matched against; an entry
  // without a link or of another shape has no target.
  list::LoadEntries(R"({
"a": {"Type": "T", "Method": "M",
      "Data": "| T/M | [a](https://www.reddit.com/r/a) | d | x | y |"},
"b": {"Type": "T", "Method": "M",
      "Data": "| T/M | [b](https://secret:pw@x.org/) | d | x | y |"},
"c": {"Type": "T", "Method": "M", "Data": "| T/M | [c]() | d | x | y |"},
"d": {"Type": 1}})",
                    &catalogue, "github.com");
  std::vector<Problem> problems;
  CheckExcludePatterns(policy, catalogue, {}, &problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].file, "list/vet.json");
  EXPECT_EQ(problems[0].line, 3u);
  EXPECT_EQ(problems[0].column, 4u);
  EXPECT_FALSE(problems[0].has_entry);
  EXPECT_EQ(problems[0].rule, "policy");
  EXPECT_EQ(problems[0].severity, Severity::kWarning);
  // The pattern itself has one backslash; quoting it for the message doubles it.
  EXPECT_EQ(problems[0].message,
            "exclude pattern \"gone\\\\.example\" matches no link");
  EXPECT_EQ(problems[1].line, 4u);
  EXPECT_EQ(problems[1].message, "exclude pattern \"secret\" matches no link");
}

// Each entry of the list counts, whatever the check asked about; letter
// case and a ".git" ending do not matter.
TEST(CheckAllowedRepositoriesTest, WarnsOfEachAllowEntryThatNamesNoRepository) {
  Policy policy;
  ASSERT_TRUE(ReadPolicy(R"({"repos": {"allow": [
  {"repo": "Acme/Tool"},
  {"repo": "acme/gone", "rules": ["gone"]},
  {"repo": "acme/page"},
  {"repo": "other/tool"}]}})",
                         "list/vet.json", &policy)
                  .ok());
  list::LoadedEntries catalogue;
  list::LoadEntries(R"({
"a": {"Type": "T", "Method": "M",
      "Data": "| T/M | [a](https://github.com/acme/tool.git) | d | x | y |"},
"b": {"Type": "T", "Method": "M",
      "Data": "| T/M | [b](https://GitHub.com/ACME/Gone/issues) | d | x | y |"},
"c": {"Type": "T", "Method": "M",
      "Data": "| T/M | [c](https://example.org/acme/page) | d | x | y |"},
"d": {"Type": "T", "Method": "M",
      "Data": "| T/M | [d](https://github.com/other) | d | x | y |"}})",
                    &catalogue, "github.com");
  std::vector<Problem> problems;
  CheckAllowedRepositories(
      policy, catalogue,
      FindListRepositories(catalogue, "github.com", policy.repos), &problems);
  // The page of "c" is on example.org, which is not a known repository host, and the link of "d"
  // has an owner but no repository name, so neither uses up an allow entry.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].file, "list/vet.json");
  EXPECT_EQ(problems[0].line, 4u);
  // An allow entry is placed at its opening brace, not at its "repo" member as a pattern would be.
  EXPECT_EQ(problems[0].column, 3u);
  EXPECT_EQ(problems[0].rule, "policy");
  EXPECT_EQ(problems[0].severity, Severity::kWarning);
  EXPECT_EQ(problems[0].message,
            "allowed repository \"acme/page\" matches no entry");
  EXPECT_EQ(problems[1].line, 5u);
  EXPECT_EQ(problems[1].message,
            "allowed repository \"other/tool\" matches no entry");
}

// A catalogue that could not be read has no entries to hold the policy
// against: every pattern and allow entry would seem unused.
TEST(PolicyRulesTest, NothingOfACatalogueThatCannotBeRead) {
  Policy policy;
  ASSERT_TRUE(ReadPolicy(R"({"links": {"exclude": [{"pattern": "a"}]},
  "repos": {"allow": [{"repo": "acme/a"}]}})",
                         "vet.json", &policy)
                  .ok());
  list::LoadedEntries catalogue;
  list::LoadEntries("{\n\"a\": ", &catalogue, "github.com");
  catalogue.readable = false;
  ListRepositories repositories =
      FindListRepositories(catalogue, "github.com", policy.repos);
  std::vector<Problem> problems;
  CheckExcludePatterns(policy, catalogue, {}, &problems);
  CheckAllowedRepositories(policy, catalogue, repositories, &problems);
  EXPECT_TRUE(problems.empty());
  // Only the flag changes here, so it alone kept the rules silent before. With one pattern and one
  // allow entry in the policy, two problems mean one from each rule.
  catalogue.readable = true;
  CheckExcludePatterns(policy, catalogue, {}, &problems);
  CheckAllowedRepositories(policy, catalogue, repositories, &problems);
  EXPECT_EQ(problems.size(), 2u);
}

}  // namespace
}  // namespace vet

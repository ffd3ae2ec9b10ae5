#include "vet/policy_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

std::string Member(const std::string& name, const std::string& url) {
  return "\"" + name +
         "\": {\"Type\": \"T\", \"Method\": \"M\", \"Data\": \"| T/M | [" +
         name + "](" + url + ") | d | a | b |\"}";
}

TEST(CheckExcludePatternsTest, WarnsOfEachPatternThatMatchesNoLink) {
  Policy policy;
  ASSERT_TRUE(ReadPolicy(R"({"links": {"exclude": [
  {"pattern": "^https://www\\.reddit\\.com/"},
  {"pattern": "gone\\.example"},
  {"pattern": "secret"},
  {"pattern": "^https://x\\.org/"}]}})",
                         "list/vet.json", &policy)
                  .ok());
  Catalogue catalogue;
  // The user info is not what a pattern is matched against.
  LoadEntries("{" + Member("a", "https://www.reddit.com/r/a") + ",\n" +
                  Member("b", "https://secret:pw@x.org/") + ",\n" +
                  Member("c", "") + ",\n\"d\": {\"Type\": 1}}",
              &catalogue);
  std::vector<Problem> problems;
  CheckExcludePatterns(policy, catalogue, &problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].file, "list/vet.json");
  EXPECT_EQ(problems[0].line, 3u);
  EXPECT_EQ(problems[0].column, 4u);
  EXPECT_FALSE(problems[0].has_entry);
  EXPECT_EQ(problems[0].rule, "policy");
  EXPECT_EQ(problems[0].severity, Severity::kWarning);
  EXPECT_EQ(problems[0].message,
            "exclude pattern \"gone\\\\.example\" matches no link");
  EXPECT_EQ(problems[1].line, 4u);
  EXPECT_EQ(problems[1].message, "exclude pattern \"secret\" matches no link");
}

}  // namespace
}  // namespace vet

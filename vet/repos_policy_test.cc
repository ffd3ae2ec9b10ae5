#include "vet/repos_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace vet {
namespace {

TEST(ReadPolicyTextTest, ReadsEveryMember) {
  const std::string text =
      "{\"repos\": {\"api\": \"http://127.0.0.1:9/graphql\",\n"
      "  \"stale_days\": 90, \"archived\": \"warn\", \"stale\": \"off\",\n"
      "  \"allow\": [{\"repo\": \"Owner/Name\", \"rules\": [\"stale\", "
      "\"moved\"],\n"
      "              \"reason\": \"finished\"},\n"
      "            {\"repo\": \"a/b\"}]},\n"
      " \"cache\": {\"max_age_hours\": 1.5}}";
  ReposSettings repos;
  CacheSettings cache;
  ASSERT_TRUE(ReadPolicyText(text, "vet.json", &repos, &cache).ok());
  EXPECT_EQ(repos.api, "http://127.0.0.1:9/graphql");
  EXPECT_EQ(repos.stale_days, 90);
  EXPECT_EQ(repos.archived, RuleMode::kWarn);
  EXPECT_EQ(repos.stale, RuleMode::kOff);
  ASSERT_EQ(repos.allow.size(), 2u);
  EXPECT_EQ(repos.allow[0].repo, "Owner/Name");
  EXPECT_EQ(repos.allow[0].reason, "finished");
  EXPECT_EQ(repos.allow[0].place.line, 3u);
  EXPECT_EQ(repos.allow[0].place.column, 13u);
  EXPECT_TRUE(repos.allow[0].Allows(RepoRule::kStale));
  EXPECT_TRUE(repos.allow[0].Allows(RepoRule::kMoved));
  EXPECT_FALSE(repos.allow[0].Allows(RepoRule::kArchived));
  for (RepoRule rule : kRepoRules) {
    EXPECT_TRUE(repos.allow[1].Allows(rule)) << RepoRuleName(rule);
  }
  EXPECT_EQ(cache.max_age_hours, 1.5);
}

TEST(ReadPolicyTextTest, DefaultsWithoutTheMembers) {
  ReposSettings repos;
  repos.stale_days = 1;
  CacheSettings cache;
  cache.max_age_hours = 1;
  ASSERT_TRUE(ReadPolicyText(" {} ", "vet.json", &repos, &cache).ok());
  EXPECT_EQ(repos.api, "https://api.github.com/graphql");
  EXPECT_EQ(repos.stale_days, 365);
  EXPECT_EQ(repos.archived, RuleMode::kError);
  EXPECT_EQ(repos.stale, RuleMode::kWarn);
  EXPECT_TRUE(repos.allow.empty());
  EXPECT_EQ(cache.max_age_hours, 24);
}

// Every fault is a message at the offending member.
TEST(ReadPolicyTextTest, EveryFaultIsPlaced) {
  const struct {
    std::string text;
    std::string message;
  } kCases[] = {
      {"", "vet.json:1:1: policy: unexpected end of the text"},
      {"{\"repos\": {}\n,}",
       "vet.json:2:2: policy: expected a member name "
       "after \",\""},
      {"[]", "vet.json:1:1: policy: expected an object"},
      {"{\"links\": {}}", "vet.json:1:2: policy: unknown key \"links\""},
      {"{\"repos\": []}", "vet.json:1:2: policy: repos: expected an object"},
      {"{\"repos\": {\n \"stal_days\": 3}}",
       "vet.json:2:2: policy: unknown key \"stal_days\" in repos"},
      {"{\"repos\": {\"stale_days\": 0}}",
       "vet.json:1:12: policy: repos.stale_days: expected a whole number of "
       "days from 1 to 36500"},
      {"{\"repos\": {\"stale_days\": 1.5}}",
       "vet.json:1:12: policy: repos.stale_days: expected a whole number of "
       "days from 1 to 36500"},
      {"{\"repos\": {\"stale_days\": \"365\"}}",
       "vet.json:1:12: policy: repos.stale_days: expected a whole number of "
       "days from 1 to 36500"},
      {"{\"repos\": {\"archived\": \"off\"}}",
       "vet.json:1:12: policy: repos.archived: expected \"error\" or \"warn\""},
      {"{\"repos\": {\"stale\": true}}",
       "vet.json:1:12: policy: repos.stale: expected \"warn\", \"error\" or "
       "\"off\""},
      {"{\"repos\": {\"api\": \"http://api.github.com/graphql\"}}",
       "vet.json:1:12: policy: repos.api: expected an https URL, or http to "
       "a loopback address"},
      {"{\"repos\": {\"allow\": {}}}",
       "vet.json:1:12: policy: repos.allow: expected an array"},
      {"{\"repos\": {\"allow\": [\n  \"a/b\"]}}",
       "vet.json:2:3: policy: repos.allow[0]: expected an object"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\"},\n  {\"rules\": []}]}}",
       "vet.json:2:3: policy: repos.allow[1]: no \"repo\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b/c\"}]}}",
       "vet.json:1:23: policy: repos.allow[0].repo: expected \"owner/name\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"/b\"}]}}",
       "vet.json:1:23: policy: repos.allow[0].repo: expected \"owner/name\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"rules\": []}]}}",
       "vet.json:1:38: policy: repos.allow[0].rules: expected an array of "
       "rule names"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"rules\": [\"stale\",\n"
       "   \"stal\"]}]}}",
       "vet.json:2:4: policy: repos.allow[0].rules[1]: unknown rule \"stal\"; "
       "expected archived, disabled, gone, moved or stale"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"why\": \"x\"}]}}",
       "vet.json:1:38: policy: unknown key \"why\" in repos.allow[0]"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"reason\": 1}]}}",
       "vet.json:1:38: policy: repos.allow[0].reason: expected a string"},
      {"{\"cache\": {\"max_age_hours\": -1}}",
       "vet.json:1:12: policy: cache.max_age_hours: expected a number of "
       "hours from 0 to 8760"},
      {"{\"cache\": {\"max_age\": 1}}",
       "vet.json:1:12: policy: unknown key \"max_age\" in cache"},
      {"{\"cache\": 24}", "vet.json:1:2: policy: cache: expected an object"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    ReposSettings repos;
    CacheSettings cache;
    catalog::Status read = ReadPolicyText(c.text, "vet.json", &repos, &cache);
    EXPECT_EQ(read.message(), c.message);
  }
}

}  // namespace
}  // namespace vet

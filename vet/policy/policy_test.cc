/*
 * Checks how a policy text becomes a Policy, how its faults are worded and placed, and how the
 * result reaches the options of the link check. Most tests hand a text straight to ReadPolicy;
 * those of LoadPolicy write files into a scratch directory, since links, missing files and
 * directories matter there. Messages are compared whole, so a change of wording, member path, line
 * or column fails a test. Lines and columns count from 1, and a fault in a member is placed at the
 * opening quote of its name.
 */
#include "vet/policy/policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "list/inside_list.h"
#include "tests/support/test_support.h"

namespace vet {
namespace {

using web::AnswerMeaning;

// Follows the "links" members from the text through Policy to LinkCheckOptions; "repos" and
// "cache" have a test of their own. The layout of the text matters, as places in it are checked
// below.
TEST(ReadPolicyTest, ReadsEveryMember) {
  const std::string text = R"json({
  "links": {
    "exclude": [{"pattern": "^https://www\\.reddit\\.com/",
                 "reason": "blocks automated requests"},
                {"pattern": "linkedin"}],
    "status": {"403": "warn", "4xx": "error", "999": "ok"},
    "hosts": {"WWW.LinkedIn.com": {"status": {"999": "ok", "5xx": "warn"},
                                   "jobs": 2,
                                   "headers": {"Accept-Language": "en",
                                               "X-Empty": ""}},
              "[::1]": {}},
    "retries": 3,
    "timeout": 2.5,
    "user_agent": "list-bot/1 (+https://example.org)"
  }
})json";
  Policy policy;
  // The message is streamed so that a refusal shows which member was at fault, not only that
  // reading failed.
  base::Status read = ReadPolicy(text, "vet.json", &policy);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(policy.file, "vet.json");
  ASSERT_EQ(policy.exclude.size(), 2u);
  EXPECT_EQ(policy.exclude[0].pattern, "^https://www\\.reddit\\.com/");
  EXPECT_EQ(policy.exclude[0].reason, "blocks automated requests");
  EXPECT_EQ(policy.exclude[0].place.line, 3u);
  // Four spaces, the name "exclude" in quotes, a colon, a space, the bracket and the brace take
  // columns 1 to 17, so the "pattern" member starts at 18.
  EXPECT_EQ(policy.exclude[0].place.column, 18u);
  EXPECT_EQ(policy.exclude[1].reason, "");
  EXPECT_EQ(policy.exclude[1].place.line, 5u);
  // The pattern is anchored and names the host in full, so the same site under old.reddit.com is
  // not excluded.
  EXPECT_TRUE(policy.exclude_set.Match("https://www.reddit.com/r/a"));
  EXPECT_FALSE(policy.exclude_set.Match("https://old.reddit.com/r/a"));

  const web::LinkPolicy& links = policy.links;
  // Exact codes and classes are kept in separate maps. A class is keyed by its first digit, so
  // "4xx" becomes 4 and cannot be confused with a code, which is at least 100.
  EXPECT_EQ(links.status.codes,
            (std::map<int, AnswerMeaning>{{403, AnswerMeaning::kWarn},
                                          {999, AnswerMeaning::kOk}}));
  EXPECT_EQ(links.status.classes,
            (std::map<int, AnswerMeaning>{{4, AnswerMeaning::kError}}));
  const web::HostPolicy* host = links.FindHost("www.linkedin.com:443");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->jobs, 2);
  // Headers keep the order of the text, and an empty value is a header to send with nothing in it,
  // not a missing one.
  EXPECT_EQ(host->headers, (std::vector<std::pair<std::string, std::string>>{
                               {"Accept-Language", "en"}, {"X-Empty", ""}}));
  EXPECT_EQ(links.Meaning(host, 999), AnswerMeaning::kOk);
  // 503 is in none of the tables as a code, so the host's class "5xx" decides.
  EXPECT_EQ(links.Meaning(host, 503), AnswerMeaning::kWarn);
  // The host says nothing of 403 or "4xx", so the tables of the whole list apply, and there the
  // exact code "403" (warn) wins over the class "4xx" (error).
  EXPECT_EQ(links.Meaning(host, 403), AnswerMeaning::kWarn);
  // The colons inside the brackets belong to the IPv6 address; only ":8080" after them is the port
  // to ignore. The host's object is empty, yet the host is still recorded, with 0 jobs standing
  // for no limit given.
  ASSERT_NE(links.FindHost("[::1]:8080"), nullptr);
  EXPECT_EQ(links.FindHost("[::1]:8080")->jobs, 0);
  EXPECT_EQ(policy.retries, 3);
  EXPECT_EQ(policy.timeout_seconds, 2.5);
  EXPECT_EQ(policy.user_agent, "list-bot/1 (+https://example.org)");

  // Declared after `policy` and so destroyed before it: the exclusion set by ApplyPolicy uses the
  // patterns of `policy`, which must outlive it.
  web::LinkCheckOptions options;
  ApplyPolicy(policy, "vet/9", &options);
  EXPECT_EQ(options.retries, 3);
  EXPECT_EQ(options.timeout_seconds, 2.5);
  EXPECT_EQ(options.user_agent, "list-bot/1 (+https://example.org)");
  ASSERT_TRUE(options.excluded);
  // This address is excluded by the second pattern, "linkedin", which has no anchor and so matches
  // anywhere in the target.
  EXPECT_TRUE(options.excluded("https://www.linkedin.com/in/x"));
  EXPECT_FALSE(options.excluded("https://example.org/"));
}

// A policy that says nothing must leave the check as it would be without one. An empty "links"
// object is tried as well as an absent one, since both have to give the same defaults.
TEST(ReadPolicyTest, AnEmptyObjectGivesTheDefaults) {
  for (const char* text : {"{}", " {\"links\": {}}\n"}) {
    Policy policy;
    ASSERT_TRUE(ReadPolicy(text, "vet.json", &policy).ok()) << text;
    web::LinkCheckOptions options;
    // A value set beforehand shows that ApplyPolicy leaves the timeout alone when the policy gives
    // none, while it does write its defaults for retries and the User-Agent.
    options.timeout_seconds = 7;
    ApplyPolicy(policy, "vet/1.2.3", &options);
    EXPECT_EQ(options.retries, 1);
    EXPECT_EQ(options.timeout_seconds, 7);
    EXPECT_EQ(options.user_agent, "vet/1.2.3");
    // With no patterns the callback stays unset rather than becoming one that answers false, so
    // code that uses it has to test it before a call.
    EXPECT_FALSE(options.excluded);
    EXPECT_TRUE(options.policy.hosts.empty());
  }
}

// Here a loopback address is given as the api, the one case in which plain http is accepted.
TEST(ReadPolicyTest, ReadsTheRepositoryAndCacheMembers) {
  const std::string text =
      "{\"repos\": {\"api\": \"http://127.0.0.1:9/graphql\",\n"
      "  \"stale_days\": 90, \"archived\": \"warn\", \"stale\": \"off\",\n"
      "  \"allow\": [{\"repo\": \"Owner/Name\", \"rules\": [\"stale\", "
      "\"moved\"],\n"
      "              \"reason\": \"finished\"},\n"
      "            {\"repo\": \"a/b\"}, {\"repo\": \"gitlab.com/g/s/p\"}]},\n"
      " \"cache\": {\"max_age_hours\": 1.5}}";
  Policy policy;
  base::Status read = ReadPolicy(text, "vet.json", &policy);
  ASSERT_TRUE(read.ok()) << read.message();
  const ReposSettings& repos = policy.repos;
  EXPECT_EQ(repos.api, "http://127.0.0.1:9/graphql");
  EXPECT_EQ(repos.stale_days, 90);
  EXPECT_EQ(repos.archived, RuleMode::kWarn);
  EXPECT_EQ(repos.stale, RuleMode::kOff);
  ASSERT_EQ(repos.allow.size(), 3u);
  // A name that starts with a known host may have more than two parts after it: here the group
  // "g", the subgroup "s" and the project "p".
  EXPECT_EQ(repos.allow[2].repo, "gitlab.com/g/s/p");
  EXPECT_EQ(repos.allow[0].repo, "Owner/Name");
  EXPECT_EQ(repos.allow[0].reason, "finished");
  EXPECT_EQ(repos.allow[0].place.line, 3u);
  // The entry is placed at its brace: two spaces, the quoted name "allow", a colon, a space and
  // the bracket fill columns 1 to 12.
  EXPECT_EQ(repos.allow[0].place.column, 13u);
  EXPECT_TRUE(repos.allow[0].Allows(RepoRule::kStale));
  EXPECT_TRUE(repos.allow[0].Allows(RepoRule::kMoved));
  // Once "rules" is given, it is the whole of what is allowed: "archived" is not among "stale" and
  // "moved", so it is still reported.
  EXPECT_FALSE(repos.allow[0].Allows(RepoRule::kArchived));
  // The second entry has no "rules", which allows each rule there is. Going through kRepoRules
  // covers a rule added to that list later without a change here.
  for (RepoRule rule : kRepoRules) {
    EXPECT_TRUE(repos.allow[1].Allows(rule)) << RepoRuleName(rule);
  }
  // The hours may be a fraction, unlike stale_days, which must be whole.
  EXPECT_EQ(policy.cache.max_age_hours, 1.5);

  // Without the members, the defaults.
  ASSERT_TRUE(ReadPolicy(" {} ", "vet.json", &policy).ok());
  // The same Policy was filled by the text above, so these values also show that a second reading
  // keeps nothing of the first: stale_days goes from 90 back to 365 and the allow entries are
  // gone.
  EXPECT_EQ(policy.repos.api, "https://api.github.com/graphql");
  EXPECT_EQ(policy.repos.stale_days, 365);
  EXPECT_EQ(policy.repos.archived, RuleMode::kError);
  EXPECT_EQ(policy.repos.stale, RuleMode::kWarn);
  EXPECT_TRUE(policy.repos.allow.empty());
  EXPECT_EQ(policy.cache.max_age_hours, 24);
}

// The known hosts, and those of repos.hosts in their places or after.
TEST(ReadPolicyTest, ReposHostsJoinTheKnownHosts) {
  // The four hosts cover the ways of joining: a known host written in other letter case with a new
  // api, two hosts that are not known, and a known host that comes last in the text and changes
  // its kind and token variable.
  const std::string text =
      "{\"repos\": {\"api\": \"http://127.0.0.1:9/graphql\", \"hosts\": {\n"
      "  \"GitLab.com\": {\"kind\": \"gitlab\", \"api\": "
      "\"http://127.0.0.1:7\"},\n"
      "  \"git.example.org\": {\"kind\": \"forgejo\", \"token_env\": "
      "\"EXAMPLE_TOKEN\"},\n"
      "  \"ghe.example.org\": {\"kind\": \"github\"},\n"
      "  \"codeberg.org\": {\"kind\": \"gitea\", \"token_env\": \"CB\"}}}}";
  Policy policy;
  base::Status read = ReadPolicy(text, "vet.json", &policy);
  ASSERT_TRUE(read.ok()) << read.message();
  // RepoHosts works out the final table from the settings; the defaults of known hosts and the
  // derived api addresses are seen in its result.
  std::vector<RepoHost> hosts = RepoHosts(policy.repos);
  struct Expected {
    const char* host;
    row::HostKind kind;
    const char* api;
    std::vector<std::string> variables;
  };
  // codeberg.org stays third, its known place, though the text names it last. The two new hosts
  // follow in the order of the text; sorted by name, "ghe" would come before "git". An absent api
  // is derived from host and kind, with "/api/graphql" added for a "github" host. Known hosts keep
  // their token variables unless token_env replaces them, and a new host without token_env has
  // none, so it does not fall back on GITHUB_TOKEN. The top-level "api" goes to github.com alone.
  const std::vector<Expected> expected = {
      {"github.com",
       row::HostKind::kGithub,
       "http://127.0.0.1:9/graphql",
       {"GITHUB_TOKEN", "GH_TOKEN"}},
      {"gitlab.com",
       row::HostKind::kGitlab,
       "http://127.0.0.1:7",
       {"GITLAB_TOKEN"}},
      {"codeberg.org", row::HostKind::kGitea, "https://codeberg.org", {"CB"}},
      {"git.example.org",
       row::HostKind::kForgejo,
       "https://git.example.org",
       {"EXAMPLE_TOKEN"}},
      {"ghe.example.org",
       row::HostKind::kGithub,
       "https://ghe.example.org/api/graphql",
       {}},
  };
  // This has to stop the test when the sizes differ, as the loop indexes `expected` by the size of
  // `hosts`.
  ASSERT_EQ(hosts.size(), expected.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    SCOPED_TRACE(expected[i].host);
    EXPECT_EQ(hosts[i].host, expected[i].host);
    EXPECT_EQ(hosts[i].kind, expected[i].kind);
    EXPECT_EQ(hosts[i].api, expected[i].api);
    EXPECT_EQ(hosts[i].token_variables, expected[i].variables);
  }
}

// A table of texts with one fault each, or a first fault that must win, grouped by the member they
// concern. A new check in the reader needs a row here, with its place counted by hand.
TEST(ReadPolicyTest, EachFaultAtItsPlace) {
  struct Case {
    std::string text;
    std::string message;  // after "p.json:"
  };
  // Examples of the places: in {"links": nul} the literal breaks off at column 14, where its last
  // letter should be; in {"links": {"retries": 6}} the quoted name "retries" opens at column 12.
  // An array element is placed at its first byte. A missing member has no name to point at, so the
  // object that lacks it is placed instead: at its brace within an array, or at the host's name
  // within "hosts".
  const std::vector<Case> cases = {
      // Not JSON, or not an object.
      {"", "1:1: policy: unexpected end of the text"},
      {"{\"links\": nul}", "1:14: policy: invalid literal"},
      {"{\"links\": {}", "1:13: policy: unexpected end of the text"},
      {"{\"links\": {\"retries\": 1,}}",
       "1:25: policy: expected a member name after \",\""},
      {"[]", "1:1: policy: expected an object"},
      {"{\"links\": []}", "1:2: policy: links: expected an object"},
      // Unknown and repeated members.
      {"{\n  \"linkz\": {}\n}", "2:3: policy: unknown member \"linkz\""},
      {"{\"links\": {\n \"statuz\": {}}}",
       "2:2: policy: links: unknown member \"statuz\""},
      {"{\"links\": {\"retries\": 1,\n  \"retries\": 2}}",
       "2:3: policy: links: repeated member \"retries\""},
      {"{\"links\": {}, \"links\": {}}",
       "1:15: policy: repeated member \"links\""},
      // exclude.
      {"{\"links\": {\"exclude\": {}}}",
       "1:12: policy: links.exclude: expected an array"},
      {"{\"links\": {\"exclude\": [\"^x\"]}}",
       "1:24: policy: links.exclude[0]: expected an object"},
      {"{\"links\": {\"exclude\": [{\"pattern\": \"a\"},\n {\"reason\": "
       "\"r\"}]}}",
       "2:2: policy: links.exclude[1]: no member \"pattern\""},
      {"{\"links\": {\"exclude\": [{\"pattern\": 1}]}}",
       "1:25: policy: links.exclude[0].pattern: expected a string"},
      {"{\"links\": {\"exclude\": [{\"pattern\": \"a\", \"reason\": null}]}}",
       "1:41: policy: links.exclude[0].reason: expected a string"},
      {"{\"links\": {\"exclude\": [{\"pattern\": \"a\", \"why\": \"\"}]}}",
       "1:41: policy: links.exclude[0]: unknown member \"why\""},
      {"{\"links\": {\"exclude\": [\n  {\"pattern\": \"(reddit\"}]}}",
       "2:4: policy: links.exclude[0].pattern: invalid pattern \"(reddit\": "
       "missing ): (reddit"},
      // status.
      {"{\"links\": {\"status\": {\"4x\": \"ok\"}}}",
       "1:23: policy: links.status: \"4x\" is not a status code or class such "
       "as \"403\" or \"4xx\""},
      {"{\"links\": {\"status\": {\"099\": \"ok\"}}}",
       "1:23: policy: links.status: \"099\" is not a status code or class "
       "such as \"403\" or \"4xx\""},
      {"{\"links\": {\"status\": {\"4XX\": \"ok\"}}}",
       "1:23: policy: links.status: \"4XX\" is not a status code or class "
       "such as \"403\" or \"4xx\""},
      {"{\"links\": {\"status\": {\"403\": \"warning\"}}}",
       "1:23: policy: links.status.\"403\": expected \"ok\", \"warn\" or "
       "\"error\""},
      {"{\"links\": {\"status\": {\"403\": \"ok\", \"403\": \"warn\"}}}",
       "1:36: policy: links.status: repeated member \"403\""},
      {"{\"links\": {\"status\": [\"403\"]}}",
       "1:12: policy: links.status: expected an object"},
      // hosts.
      {"{\"links\": {\"hosts\": {\"a.org:8080\": {}}}}",
       "1:22: policy: links.hosts: \"a.org:8080\" is not a host name without "
       "a port"},
      {"{\"links\": {\"hosts\": {\"https://a.org\": {}}}}",
       "1:22: policy: links.hosts: \"https://a.org\" is not a host name "
       "without a port"},
      {"{\"links\": {\"hosts\": {\"\": {}}}}",
       "1:22: policy: links.hosts: \"\" is not a host name without a port"},
      {"{\"links\": {\"hosts\": {\"a.org\": {},\n \"A.org\": {}}}}",
       "2:2: policy: links.hosts: repeated host \"A.org\""},
      {"{\"links\": {\"hosts\": {\"a.org\": 2}}}",
       "1:22: policy: links.hosts.\"a.org\": expected an object"},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"job\": 2}}}}",
       "1:32: policy: links.hosts.\"a.org\": unknown member \"job\""},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"jobs\": 0}}}}",
       "1:32: policy: links.hosts.\"a.org\".jobs: expected a whole number from "
       "1 to 100000"},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"jobs\": 2.5}}}}",
       "1:32: policy: links.hosts.\"a.org\".jobs: expected a whole number from "
       "1 to 100000"},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"jobs\": \"2\"}}}}",
       "1:32: policy: links.hosts.\"a.org\".jobs: expected a whole number from "
       "1 to 100000"},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"status\": {\"999\": 1}}}}}",
       "1:43: policy: links.hosts.\"a.org\".status.\"999\": expected \"ok\", "
       "\"warn\" or \"error\""},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"headers\": {\"Bad Name\": "
       "\"x\"}}}}}",
       "1:44: policy: links.hosts.\"a.org\".headers: \"Bad Name\" is not a "
       "header name"},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"headers\": {\"A\": \"x\", "
       "\"a\": \"y\"}}}}}",
       "1:54: policy: links.hosts.\"a.org\".headers: repeated header \"a\""},
      // The value is never shown: it may be a secret.
      {"{\"links\": {\"hosts\": {\"a.org\": {\"headers\": {\"X-Token\": "
       "\"s3cret\\r\\nX: y\"}}}}}",
       "1:44: policy: links.hosts.\"a.org\".headers.\"X-Token\": expected a "
       "string without control characters"},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"headers\": {\"X-Token\": 1}}}}}",
       "1:44: policy: links.hosts.\"a.org\".headers.\"X-Token\": expected a "
       "string without control characters"},
      // retries, timeout, user_agent.
      {"{\"links\": {\"retries\": 6}}",
       "1:12: policy: links.retries: expected a whole number from 0 to 5"},
      {"{\"links\": {\"retries\": -1}}",
       "1:12: policy: links.retries: expected a whole number from 0 to 5"},
      {"{\"links\": {\"retries\": true}}",
       "1:12: policy: links.retries: expected a whole number from 0 to 5"},
      {"{\"links\": {\"timeout\": 0}}",
       "1:12: policy: links.timeout: expected a number of seconds above 0 and "
       "at most 86400"},
      {"{\"links\": {\"timeout\": 1e9}}",
       "1:12: policy: links.timeout: expected a number of seconds above 0 and "
       "at most 86400"},
      {"{\"links\": {\"timeout\": \"20\"}}",
       "1:12: policy: links.timeout: expected a number of seconds above 0 and "
       "at most 86400"},
      {"{\"links\": {\"user_agent\": \"\"}}",
       "1:12: policy: links.user_agent: expected a string, not empty and "
       "without control characters"},
      {"{\"links\": {\"user_agent\": \"a\\nb\"}}",
       "1:12: policy: links.user_agent: expected a string, not empty and "
       "without control characters"},
      // repos.
      {"{\"repos\": []}", "1:2: policy: repos: expected an object"},
      {"{\"repos\": {\n \"stal_days\": 3}}",
       "2:2: policy: repos: unknown member \"stal_days\""},
      {"{\"repos\": {\"stale_days\": 0}}",
       "1:12: policy: repos.stale_days: expected a whole number of days from "
       "1 to 36500"},
      {"{\"repos\": {\"stale_days\": 1.5}}",
       "1:12: policy: repos.stale_days: expected a whole number of days from "
       "1 to 36500"},
      {"{\"repos\": {\"stale_days\": \"365\"}}",
       "1:12: policy: repos.stale_days: expected a whole number of days from "
       "1 to 36500"},
      {"{\"repos\": {\"archived\": \"off\"}}",
       "1:12: policy: repos.archived: expected \"error\" or \"warn\""},
      {"{\"repos\": {\"stale\": true}}",
       "1:12: policy: repos.stale: expected \"warn\", \"error\" or \"off\""},
      {"{\"repos\": {\"api\": \"http://api.github.com/graphql\"}}",
       "1:12: policy: repos.api: expected an https URL, or http to a loopback "
       "address"},
      {"{\"repos\": {\"allow\": {}}}",
       "1:12: policy: repos.allow: expected an array"},
      {"{\"repos\": {\"allow\": [\n  \"a/b\"]}}",
       "2:3: policy: repos.allow[0]: expected an object"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\"},\n  {\"rules\": []}]}}",
       "2:3: policy: repos.allow[1]: no member \"repo\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"gitlab.com/g\"}]}}",
       "1:23: policy: repos.allow[0].repo: expected \"owner/name\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"gitlab.com//p\"}]}}",
       "1:23: policy: repos.allow[0].repo: expected \"owner/name\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b/c\"}]}}",
       "1:23: policy: repos.allow[0].repo: expected \"owner/name\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"/b\"}]}}",
       "1:23: policy: repos.allow[0].repo: expected \"owner/name\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"rules\": []}]}}",
       "1:38: policy: repos.allow[0].rules: expected an array of rule names"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"rules\": [\"stale\",\n"
       "   \"stal\"]}]}}",
       "2:4: policy: repos.allow[0].rules[1]: unknown rule \"stal\"; expected "
       "archived, disabled, gone, moved or stale"},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"why\": \"x\"}]}}",
       "1:38: policy: repos.allow[0]: unknown member \"why\""},
      {"{\"repos\": {\"allow\": [{\"repo\": \"a/b\", \"reason\": 1}]}}",
       "1:38: policy: repos.allow[0].reason: expected a string"},
      {"{\"repos\": {\"stale\": \"off\", \"stale\": \"warn\"}}",
       "1:28: policy: repos: repeated member \"stale\""},
      // repos.hosts.
      {"{\"repos\": {\"hosts\": []}}",
       "1:12: policy: repos.hosts: expected an object"},
      {"{\"repos\": {\"hosts\": {\"git.example.org:8443\": {}}}}",
       "1:22: policy: repos.hosts: \"git.example.org:8443\" is not a host "
       "name without a port"},
      {"{\"repos\": {\"hosts\": {\"https://git.example.org\": {}}}}",
       "1:22: policy: repos.hosts: \"https://git.example.org\" is not a host "
       "name without a port"},
      {"{\"repos\": {\"hosts\": {\"\": {}}}}",
       "1:22: policy: repos.hosts: \"\" is not a host name without a port"},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": \"gitea\"},\n"
       "  \"A.org\": {\"kind\": \"gitea\"}}}}",
       "2:3: policy: repos.hosts: repeated host \"A.org\""},
      {"{\"repos\": {\"hosts\": {\"a.org\": \"gitlab\"}}}",
       "1:22: policy: repos.hosts.\"a.org\": expected an object"},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"api\": \"https://a.org\"}}}}",
       "1:22: policy: repos.hosts.\"a.org\": no member \"kind\""},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": \"gogs\"}}}}",
       "1:32: policy: repos.hosts.\"a.org\".kind: unknown kind \"gogs\"; "
       "expected \"github\", \"gitlab\", \"forgejo\" or \"gitea\""},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": 1}}}}",
       "1:32: policy: repos.hosts.\"a.org\".kind: expected \"github\", "
       "\"gitlab\", \"forgejo\" or \"gitea\""},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": \"gitlab\",\n"
       "  \"api\": \"http://a.org\"}}}}",
       "2:3: policy: repos.hosts.\"a.org\".api: expected an https URL, or "
       "http to a loopback address"},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": \"gitlab\",\n"
       "  \"token_env\": \"1TOKEN\"}}}}",
       "2:3: policy: repos.hosts.\"a.org\".token_env: expected the name of an "
       "environment variable (letters, digits and \"_\", not first a digit)"},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": \"gitlab\",\n"
       "  \"token_env\": \"\"}}}}",
       "2:3: policy: repos.hosts.\"a.org\".token_env: expected the name of an "
       "environment variable (letters, digits and \"_\", not first a digit)"},
      {"{\"repos\": {\"hosts\": {\"a.org\": {\"kind\": \"gitlab\", "
       "\"token\": \"s3cret\"}}}}",
       "1:50: policy: repos.hosts.\"a.org\": unknown member \"token\""},
      // cache.
      {"{\"cache\": 24}", "1:2: policy: cache: expected an object"},
      {"{\"cache\": {\"max_age\": 1}}",
       "1:12: policy: cache: unknown member \"max_age\""},
      {"{\"cache\": {\"max_age_hours\": -1}}",
       "1:12: policy: cache.max_age_hours: expected a number of hours from 0 "
       "to 8760"},
  };
  // A fresh Policy for each row, because a failed reading leaves the object unspecified.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Policy policy;
    base::Status read = ReadPolicy(c.text, "p.json", &policy);
    EXPECT_FALSE(read.ok());
    // The code tells callers that the message is a whole line to show as it stands, so it is held
    // for JSON faults as well as for faults of meaning.
    EXPECT_EQ(read.code<PolicyFault>(), PolicyFault::kInvalid);
    EXPECT_EQ(read.message(), "p.json:" + c.message);
    // The rows that contain this word have it as a header value or as the value of an unknown
    // "token" member. Messages may quote names but not these values, since output may end up in a
    // log.
    EXPECT_EQ(read.message().find("s3cret"), std::string::npos);
  }
}

TEST(ReadPolicyTest, AFaultFoundAsReadIsToldAsEver) {
  // A fault in an object or array whose rest was not kept, with what would
  // be a fault after it: the first is told, and a member that would come
  // later is not missed.
  const std::string rest(4000, ' ');
  // The message leaves out the file name, which the loop puts in front, so that rows show only
  // line, column and text.
  struct Case {
    std::string text;
    std::string message;  // after "p.json:"
  };
  // In the first row, element 0 is a number and the last element lacks "pattern"; only element 0
  // may be told. In the rows with "reason": 5 the required member follows the fault, so a reader
  // that stopped keeping members there must not claim that "pattern" or "repo" is absent. In the
  // last row the wrong type at column 2 gives way to the broken JSON at column 14, so the text has
  // to be parsed to its end or first syntax fault before a fault of meaning is told.
  const std::vector<Case> cases = {
      {"{\"links\": {\"exclude\": [1, 2" + rest + ", {}]}}",
       "1:24: policy: links.exclude[0]: expected an object"},
      {"{\"links\": {\"exclude\": [{\"reason\": 5, \"pattern\": \"a\"}]}}",
       "1:25: policy: links.exclude[0].reason: expected a string"},
      {"{\"repos\": {\"allow\": [{\"reason\": 5, \"repo\": \"a/b\"}]}}",
       "1:23: policy: repos.allow[0].reason: expected a string"},
      {"{\"repos\": {\"allow\": [{\"rules\": [1], \"repo\": \"a/b\"}]}}",
       "1:33: policy: repos.allow[0].rules[0]: expected a rule name; expected "
       "archived, disabled, gone, moved or stale"},
      {"{\"linkz\": [" + rest + "], \"links\": 5}",
       "1:2: policy: unknown member \"linkz\""},
      {"{\"cache\": {\"max_age_hours\": 1, \"max_age_hours\": [1]}}",
       "1:32: policy: cache: repeated member \"max_age_hours\""},
      {"{\"links\": {\"hosts\": {\"a.org\": {\"jobs\": true}}, \"retries\": "
       "9}}",
       "1:32: policy: links.hosts.\"a.org\".jobs: expected a whole number "
       "from 1 to 100000"},
      // A fault of the JSON text itself is still told first.
      {"{\"links\": 5, ]", "1:14: policy: expected a member name after \",\""},
  };
  for (const Case& c : cases) {
    // Cut short because some rows hold thousands of spaces, which would flood the output of a
    // failing test.
    SCOPED_TRACE(c.text.substr(0, 80));
    Policy policy;
    base::Status read = ReadPolicy(c.text, "p.json", &policy);
    EXPECT_EQ(read.code<PolicyFault>(), PolicyFault::kInvalid);
    EXPECT_EQ(read.message(), "p.json:" + c.message);
  }
}

TEST(ReadPolicyTest, ATextOverOneMebibyteIsRefused) {
  std::string text = "{\"links\": {}}";
  Policy policy;
  // The document has 13 bytes, so 1048563 spaces bring it to exactly 1048576. Space after the
  // value is valid JSON, which leaves the size as the only thing under test.
  std::string at_limit = text + std::string((1 << 20) - text.size(), ' ');
  EXPECT_TRUE(ReadPolicy(at_limit, "p.json", &policy).ok());
  // One byte more is refused. The message has no line or column, because the text is turned down
  // before anything in it is looked at.
  base::Status read = ReadPolicy(at_limit + " ", "p.json", &policy);
  EXPECT_EQ(read.code<PolicyFault>(), PolicyFault::kInvalid);
  EXPECT_EQ(read.message(), "p.json: policy: larger than 1 MiB");

  test_support::ScratchDir dir;
  test_support::WriteFile(dir / "vet.json", at_limit + " ");
  // The limit holds on the way through a file too, and the message uses the shown name instead of
  // the scratch path. Being optional excuses a missing file, not one that is too large.
  read = LoadPolicy(dir / "vet.json", "list/vet.json", true, &policy);
  EXPECT_EQ(read.code<PolicyFault>(), PolicyFault::kInvalid);
  EXPECT_EQ(read.message(), "list/vet.json: policy: larger than 1 MiB");
}

TEST(LoadPolicyTest, TheListsOwnFileStaysInTheList) {
  test_support::ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "list").c_str(), 0755), 0);
  test_support::WriteFile(dir / "outside.json", "{}");
  // The target of a relative link is resolved from the directory that holds the link, so this
  // leads from list/ to outside.json beside it. The file there is a valid policy, so only its
  // location can cause a refusal.
  ASSERT_EQ(::symlink("../outside.json", (dir / "list/vet.json").c_str()), 0);
  std::string root;
  // LoadPolicy compares real paths, so the root must be resolved as well; a scratch directory
  // reached through a link would otherwise not match its own files.
  ASSERT_TRUE(list::RealListDirectory(dir / "list", &root).ok());
  Policy policy;
  base::Status loaded =
      LoadPolicy(dir / "list/vet.json", "list/vet.json", true, &policy, root);
  // The message names neither the scratch path nor the file that the link leads to.
  EXPECT_EQ(loaded.message(), "open list/vet.json: outside the list");
  // Named by -policy, the same file is the user's choice.
  EXPECT_TRUE(LoadPolicy(dir / "list/vet.json", "p.json", false, &policy).ok());
}

TEST(LoadPolicyTest, AMissingFileIsNoPolicyOnlyWhenOptional) {
  test_support::ScratchDir dir;
  std::string path = dir.path() + "/vet.json";
  Policy policy;
  base::Status loaded = LoadPolicy(path, "list/vet.json", true, &policy);
  EXPECT_TRUE(loaded.ok());
  // An empty name is how a caller can tell that no file was found, as the status is the same as
  // for a file that sets nothing.
  EXPECT_EQ(policy.file, "");
  loaded = LoadPolicy(path, "p.json", false, &policy);
  EXPECT_EQ(loaded.message(), "open p.json: no such file or directory");
  // Without a PolicyFault, a caller can tell a file that could not be opened from one whose
  // content is wrong.
  EXPECT_EQ(loaded.code<PolicyFault>(), std::nullopt);
  // A directory is no policy file, optional or not.
  loaded = LoadPolicy(dir.path(), "d", true, &policy);
  // The path exists, so `optional` does not help: it covers only a file that is not there.
  EXPECT_EQ(loaded.message(), "open d: not a regular file");

  test_support::WriteFile(path, "{\"links\": {\"retries\": 9}}");
  loaded = LoadPolicy(path, "list/vet.json", true, &policy);
  // The same holds for a file with a fault in it: 9 is above the limit of 5, and the optional file
  // is still refused.
  EXPECT_EQ(loaded.message(),
            "list/vet.json:1:12: policy: links.retries: expected a whole "
            "number from 0 to 5");
  test_support::WriteFile(path, "{\"links\": {\"retries\": 0}}");
  ASSERT_TRUE(LoadPolicy(path, "list/vet.json", true, &policy).ok());
  EXPECT_EQ(policy.file, "list/vet.json");
  // Zero is a value that was given, not the absence of one. An unset optional would make
  // ApplyPolicy use its default of 1, so the two must stay distinct.
  EXPECT_EQ(policy.retries, 0);
}

}  // namespace
}  // namespace vet

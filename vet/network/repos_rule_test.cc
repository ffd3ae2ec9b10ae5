/*
 * Tests the repository rules in three stages: which links name a repository, what each rule makes
 * of one answer, and the whole check against a test HTTP server. The first two call
 * RepositoriesOfEntries and JudgeRepository directly with tables of cases. The rest go through
 * RunCheck, which loads a list, points the GraphQL address at a web::TestServer and gathers what
 * that server was asked. A server's handler can read the repositories from a request with Asked
 * and answer for them with Data. Requests go out one at a time, so a test can compare their exact
 * order, and Lines turns the report into text to compare.
 */
#include "vet/network/repos_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/link_checker_test_server.h"

namespace vet {
namespace {

using State = RepoAnswer::State;

// Fixed, so that the day counts and reset times in the expected messages hold whenever the tests
// run.
constexpr std::time_t kNow = 1767225600;  // 2026-01-01T00:00:00Z

// One entry as a JSON member, without a comma after it, whose table row links `name` to `url`.
// Neither is escaped, so a quote or a backslash in them would break the JSON.
std::string Member(const std::string& name, const std::string& url) {
  return "\"" + name +
         "\": {\"Type\": \"T\", \"Method\": \"M\", \"Data\": \"| T/M | [" +
         name + "](" + url + ") | d | a | b |\"}";
}

// A kFound answer. Both dates are empty by default, which leaves the stale rule nothing to count
// from, so a row about another rule can omit them.
RepoAnswer Found(std::string name, bool archived = false, bool disabled = false,
                 std::string committed = "", std::string pushed = "") {
  RepoAnswer answer;
  answer.state = State::kFound;
  answer.name_with_owner = std::move(name);
  answer.archived = archived;
  answer.disabled = disabled;
  answer.committed_date = std::move(committed);
  answer.pushed_at = std::move(pushed);
  return answer;
}

// Which links name a repository of a known host, and how it is keyed.
TEST(RepositoriesOfEntriesTest, EachHostByItsOwnPaths) {
  // The key on github.com has no host in front, as that is the code host here; the others start
  // with theirs. The links with a null host fail for different reasons: a port that no known host
  // has, a scheme other than http or https, a path too short to name a repository, and an unknown
  // host.
  const struct {
    const char* url;
    const char* host;  // nullptr: none
    const char* path;
    const char* key;
  } kCases[] = {
      {"https://github.com/Acme/Tool", "github.com", "Acme/Tool", "acme/tool"},
      {"https://GitLab.com:443/G/Sub/P/-/tree/main", "gitlab.com", "G/Sub/P",
       "gitlab.com/g/sub/p"},
      {"http://codeberg.org/o/r.git", "codeberg.org", "o/r",
       "codeberg.org/o/r"},
      {"https://git.example.org/o/r/src", "git.example.org", "o/r",
       "git.example.org/o/r"},
      {"https://git.example.org:8443/o/r", nullptr, "", ""},
      {"ftp://gitlab.com/g/p", nullptr, "", ""},
      {"https://gitlab.com/g", nullptr, "", ""},
      {"https://github.com/acme", nullptr, "", ""},
      {"https://example.org/o/r", nullptr, "", ""},
  };
  // Builds one JSON object with an entry for each case, in the order of kCases, so that repos[i]
  // below belongs to kCases[i].
  std::string text = "{";
  for (size_t i = 0; i < std::size(kCases); ++i) {
    text += (i ? ",\n" : "") + Member("e" + std::to_string(i), kCases[i].url);
  }
  list::LoadedEntries catalogue;
  list::LoadEntries(text + "}", &catalogue, "github.com");
  ReposSettings settings;
  // Only this host has to be added: the cases on gitlab.com and codeberg.org expect RepoHosts to
  // supply those two by itself.
  settings.hosts.push_back(
      {"git.example.org", row::HostKind::kGitea, "", {"EXAMPLE_TOKEN"}});
  std::vector<RepoHost> hosts = RepoHosts(settings);
  std::vector<std::optional<HostedRepository>> repos =
      RepositoriesOfEntries(catalogue, "github.com", hosts);
  ASSERT_EQ(repos.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].url);
    if (kCases[i].host == nullptr) {
      // The key is read only when the expectation fails, which is when repos[i] holds a value.
      EXPECT_FALSE(repos[i]) << repos[i]->key;
      continue;
    }
    // Ends the test here if there is no repository, since the lines below dereference it.
    ASSERT_TRUE(repos[i]);
    EXPECT_EQ(hosts[repos[i]->host].host, kCases[i].host);
    EXPECT_EQ(repos[i]->path, kCases[i].path);
    EXPECT_EQ(repos[i]->key, kCases[i].key);
  }
}

// Each row: an answer, a policy, and what each rule makes of it.
TEST(JudgeRepositoryTest, EachRuleOnItsFault) {
  RepoAnswer gone;
  gone.state = State::kGone;
  RepoAnswer unknown;
  unknown.reason = "502 Bad Gateway";
  ReposSettings defaults;
  // Turns both modes round from the defaults, under which archived is an error and stale a
  // warning, and shortens the limit to 30 days.
  ReposSettings lenient;
  lenient.archived = RuleMode::kWarn;
  lenient.stale = RuleMode::kError;
  lenient.stale_days = 30;
  ReposSettings quiet;
  quiet.stale = RuleMode::kOff;
  // Each grant is a bit mask with one bit for each rule, at the position of its RepoRule value.
  // The first differs from the asked "acme/tool" in case and must still apply, to the archived
  // rule alone. The second grants every rule, but to another repository, so it must change
  // nothing.
  quiet.allow = {
      {"ACME/tool", 1u << static_cast<unsigned>(RepoRule::kArchived), "", {}},
      {"other/repo", ~0u, "", {}}};
  // The finding expected for a rename to Acme/Renamed. The caller passes the entry's name as the
  // shell needs it, quotes included, because the same command stands in both the message and
  // `fix`.
  auto moved = [](const std::string& quoted_entry) {
    std::string fix = "enlist -edit " + quoted_entry +
                      " -url https://github.com/Acme/Renamed";
    return RepoFinding{
        RepoRule::kMoved, Severity::kWarning,
        "moved to https://github.com/Acme/Renamed (fix: " + fix + ")", fix,
        "https://github.com/Acme/Renamed"};
  };
  // Findings are listed in rule order, as they are compared by position. The stale rows count from
  // kNow: 2024-12-31 is 366 days back and reported, while 2025-01-01 is exactly 365 and is not, so
  // the limit itself still passes. 2020-02-29 at noon is 2132.5 days back and gives 2132, as only
  // whole days count. `settings` is a reference, so the policies above must outlive the table.
  const struct {
    const char* name;
    RepoAnswer answer;
    std::string entry;
    const ReposSettings& settings;
    std::vector<RepoFinding> findings;
  } kRows[] = {
      {"healthy",
       Found("acme/tool", false, false, "2025-12-01T00:00:00Z"),
       "tool",
       defaults,
       {}},
      {"case only",
       Found("ACME/Tool", false, false, "2025-12-01T00:00:00Z"),
       "tool",
       defaults,
       {}},
      {"unknown", unknown, "tool", defaults, {}},
      {"gone",
       gone,
       "tool",
       defaults,
       {{RepoRule::kGone, Severity::kError,
         "the repository does not exist, or is private"}}},
      {"archived and disabled",
       Found("acme/tool", true, true),
       "tool",
       defaults,
       {{RepoRule::kArchived, Severity::kError, "the repository is archived"},
        {RepoRule::kDisabled, Severity::kError,
         "the repository is disabled by the host"}}},
      {"archived, lenient",
       Found("acme/tool", true),
       "tool",
       lenient,
       {{RepoRule::kArchived, Severity::kWarning,
         "the repository is archived"}}},
      {"renamed",
       Found("Acme/Renamed"),
       "renamed",
       defaults,
       {moved("renamed")}},
      {"renamed, a name to quote",
       Found("Acme/Renamed"),
       "two words",
       defaults,
       {moved("'two words'")}},
      {"stale",
       Found("acme/tool", false, false, "2024-12-31T00:00:00Z"),
       "tool",
       defaults,
       {{RepoRule::kStale, Severity::kWarning,
         "no commit for 366 days (last 2024-12-31)"}}},
      {"exactly the limit",
       Found("acme/tool", false, false, "2025-01-01T00:00:00Z"),
       "tool",
       defaults,
       {}},
      {"pushed when there is no commit date",
       Found("acme/tool", false, false, "", "2020-02-29T12:00:00Z"),
       "tool",
       defaults,
       {{RepoRule::kStale, Severity::kWarning,
         "no commit for 2132 days (last 2020-02-29)"}}},
      {"the commit date first",
       Found("acme/tool", false, false, "2025-12-31T00:00:00Z",
             "2020-02-29T12:00:00Z"),
       "tool",
       defaults,
       {}},
      {"no date at all", Found("acme/tool"), "tool", defaults, {}},
      {"stale, lenient",
       Found("acme/tool", false, false, "2025-11-30T00:00:00Z"),
       "tool",
       lenient,
       {{RepoRule::kStale, Severity::kError,
         "no commit for 32 days (last 2025-11-30)"}}},
      {"allowed and off",
       Found("acme/tool", true, false, "2020-01-01T00:00:00Z"),
       "tool",
       quiet,
       {}},
      {"allowed, other rules still",
       Found("Acme/Renamed", true, true),
       "x",
       quiet,
       {{RepoRule::kDisabled, Severity::kError,
         "the repository is disabled by the host"},
        moved("x")}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    // Every row is judged as the answer for acme/tool, so a name that differs from it in more than
    // case is a move.
    std::vector<RepoFinding> findings =
        JudgeRepository({"acme", "tool"}, row.answer, row.entry, row.settings,
                        "github.com", kNow);
    // The loop below indexes both lists by `i`, so a difference in length has to end the test
    // first.
    ASSERT_EQ(findings.size(), row.findings.size());
    for (size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].rule, row.findings[i].rule);
      EXPECT_EQ(findings[i].severity, row.findings[i].severity);
      EXPECT_EQ(findings[i].message, row.findings[i].message);
      EXPECT_EQ(findings[i].fix, row.findings[i].fix);
      EXPECT_EQ(findings[i].moved_to, row.findings[i].moved_to);
    }
  }
}

// The repositories that a request asks about, in alias order (the names
// of these tests hold no escape).
std::vector<std::string> Asked(const std::string& body) {
  // The query travels inside a JSON string, so its quotes arrive with a backslash before them and
  // the search texts must contain that backslash. A body with repository(owner: \"acme\", name:
  // \"a\" gives "acme/a".
  const std::string owner = "repository(owner: \\\"";
  const std::string name = "\\\", name: \\\"";
  std::vector<std::string> asked;
  for (size_t at = body.find(owner); at != std::string::npos;
       at = body.find(owner, at)) {
    // Moves past the match, so that the next search finds the following repository and not this
    // one again.
    at += owner.size();
    size_t middle = body.find(name, at);
    size_t end = body.find("\\\"", middle + name.size());
    asked.push_back(
        body.substr(at, middle - at) + "/" +
        body.substr(middle + name.size(), end - middle - name.size()));
  }
  return asked;
}

// A GraphQL answer for `asked`, where the alias r<i> stands for the repository at index i. Each
// name comes back as it was asked, so the moved rule stays silent, and the push date is 31 days
// before kNow, well inside the default stale limit. Only acme/old is archived, so it alone yields
// a finding.
std::string Data(const std::vector<std::string>& asked) {
  std::string data = "{\"data\": {";
  for (size_t i = 0; i < asked.size(); ++i) {
    data += (i ? ", " : "") + std::string("\"r") + std::to_string(i) +
            "\": {\"nameWithOwner\": \"" + asked[i] + "\", \"isArchived\": " +
            (asked[i] == "acme/old" ? "true" : "false") +
            ", \"isDisabled\": false, \"pushedAt\": \"2025-12-01T00:00:00Z\"}";
  }
  return data + "}}";
}

// What a check left behind. `requests` holds the repositories of each request in the order of
// arrival, for all that the server has received so far, so a second run on the same server also
// shows those of the first.
struct CheckRun {
  base::Status status;
  Report report;
  std::vector<std::vector<std::string>> requests;
};

// The check of `text` against `server`, whatever its outcome.
CheckRun RunCheck(const web::TestServer& server, const std::string& text,
                  ResultCache* cache = nullptr, size_t batch = 2) {
  list::LoadedEntries catalogue;
  list::LoadEntries(text, &catalogue, "github.com");
  ReposSettings settings;
  settings.api = server.base() + "/graphql";
  ReposRunOptions options;
  options.token = "t";
  // Hides the real environment, so that no proxy or token set on the machine can affect the test.
  options.env = [](const char*) { return std::string(); };
  options.now = kNow;
  options.batch = batch;
  options.in_flight = 1;  // an order that the test can tell
  // Keeps a retry from slowing the test down; the default wait is a whole second.
  options.backoff = std::chrono::milliseconds(1);
  options.cache = cache;
  CheckRun run;
  // Remembers the last count reported, to check that progress never goes backwards, even when a
  // failed batch is split and asked again.
  size_t last_done = 0;
  run.status = CheckReposRule(
      catalogue, FindListRepositories(catalogue, "github.com", settings),
      settings, options,
      [&](const ReposProgress& progress) {
        EXPECT_GE(progress.done, last_done);
        last_done = progress.done;
      },
      &run.report);
  for (const web::TestRequest& request : server.requests()) {
    run.requests.push_back(Asked(request.body));
  }
  return run;
}

// The same for a check that runs to its end.
CheckRun CheckWith(const web::TestServer& server, const std::string& text,
                   ResultCache* cache = nullptr, size_t batch = 2) {
  CheckRun run = RunCheck(server, text, cache, batch);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in a void
  // function.
  EXPECT_TRUE(run.status.ok()) << run.status.message();
  return run;
}

std::string Lines(const Report& report) {
  std::string lines;
  for (const Problem& problem : report.problems) {
    lines += problem.file + ":" + std::to_string(problem.line) + ": " +
             problem.entry + ": " + problem.rule + ": " + problem.message +
             "\n";
  }
  return lines;
}

const std::string kList = "{" + Member("a", "https://github.com/acme/a") +
                          ",\n" + Member("b", "https://github.com/acme/old") +
                          ",\n" + Member("c", "https://github.com/acme/c") +
                          ",\n" + Member("d", "https://github.com/bad/one") +
                          ",\n" + Member("e", "https://github.com/ACME/A") +
                          ",\n" + Member("f", "https://github.com/acme/f") +
                          ",\n" + Member("g", "https://example.org/x/y") + "}";

TEST(CheckReposRuleTest, AFailingBatchIsSplitDownToTheBadRepository) {
  web::TestServer server([](const web::TestRequest& request) {
    std::vector<std::string> asked = Asked(request.body);
    web::TestReply reply;
    bool bad = false;
    for (const std::string& repo : asked) bad = bad || repo == "bad/one";
    // A 500 is not a gateway failure, so the check answers it by splitting the batch.
    if (bad) {
      reply.status = 500;
      reply.body = "oops";
    } else {
      reply.body = Data(asked);
    }
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  CheckRun run = CheckWith(server, kList);

  // The five repositories go out in batches of two. The second batch fails because of bad/one, and
  // its halves are sent after the batch that was already waiting. bad/one fails again on its own
  // and is not asked a third time.
  std::vector<std::vector<std::string>> expected = {{"acme/a", "acme/old"},
                                                    {"acme/c", "bad/one"},
                                                    {"acme/f"},
                                                    {"acme/c"},
                                                    {"bad/one"}};
  EXPECT_EQ(run.requests, expected);
  EXPECT_EQ(Lines(run.report),
            "data.json:0: : repos: 1 repository not checked: 500 Internal "
            "Server Error\n"
            "data.json:2: b: archived: the repository is archived\n");
  const ReposCounts& counts = run.report.repos;
  EXPECT_TRUE(run.report.repos_checked);
  // Counts repositories and not entries: "a" and "e" share one, and with bad/one unknown the total
  // is five.
  EXPECT_EQ(counts.checked, 4u);
  EXPECT_EQ(counts.archived, 1u);
  EXPECT_EQ(counts.unknown, 1u);
}

TEST(CheckReposRuleTest, ASpentQuotaStopsTheCheck) {
  web::TestServer server([](const web::TestRequest& request) {
    web::TestReply reply;
    reply.body = Data(Asked(request.body));
    // The very first answer spends the quota, yet its two repositories are still judged; the other
    // three are never sent. The reset is 4200 seconds after midnight, which the report shows as
    // 01:10.
    reply.header = {{"X-RateLimit-Remaining", "0"},
                    {"X-RateLimit-Reset", std::to_string(kNow + 3600 + 600)}};
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  CheckRun run = CheckWith(server, kList);
  EXPECT_EQ(run.requests.size(), 1u);
  EXPECT_EQ(Lines(run.report),
            "data.json:0: : repos: 3 repositories not checked: rate limit, "
            "resets at 01:10 UTC\n"
            "data.json:2: b: archived: the repository is archived\n");
  EXPECT_EQ(run.report.repos.checked, 2u);
  EXPECT_EQ(run.report.repos.unknown, 3u);
}

TEST(CheckReposRuleTest, ARefusedTokenEndsTheCheck) {
  // With this body, both statuses are taken as a refused token.
  for (int status : {401, 403}) {
    SCOPED_TRACE(status);
    web::TestServer server([status](const web::TestRequest&) {
      web::TestReply reply;
      reply.status = status;
      reply.body = "{\"message\": \"Bad credentials\"}";
      return reply;
    });
    ASSERT_NE(server.port(), 0);
    CheckRun run = RunCheck(server, kList);
    // One request is enough: the failure is neither retried nor split into halves, and the
    // remaining batches are not sent.
    EXPECT_EQ(run.requests.size(), 1u);
    EXPECT_EQ(run.status.code<ReposFault>(), ReposFault::kTokenRefused);
    EXPECT_EQ(run.status.message(),
              std::string("the API refused the token in GITHUB_TOKEN: ") +
                  (status == 401 ? "401 Unauthorized" : "403 Forbidden"));
    EXPECT_EQ(Lines(run.report), "");
    EXPECT_FALSE(run.report.repos_checked);
  }
}

TEST(CheckReposRuleTest, ARateLimitInTheAnswerStopsTheCheckToo) {
  web::TestServer server([](const web::TestRequest&) {
    web::TestReply reply;
    // The answer has no data, only the error. All five repositories are therefore unknown,
    // including the two that were asked about.
    reply.body =
        "{\"errors\": [{\"type\": \"RATE_LIMITED\", \"message\": \"API rate "
        "limit exceeded\"}]}";
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  CheckRun run = CheckWith(server, kList);
  EXPECT_EQ(run.requests.size(), 1u);
  EXPECT_EQ(run.report.repos.unknown, 5u);
  // The line break right after "rate limit" matters: no reset header was sent, so the reason must
  // end there without a time.
  EXPECT_NE(
      Lines(run.report).find("repos: 5 repositories not checked: rate limit\n"),
      std::string::npos)
      << Lines(run.report);
}

TEST(CheckReposRuleTest, ACachedAnswerIsNotAskedAgain) {
  web::TestServer server([](const web::TestRequest& request) {
    web::TestReply reply;
    std::vector<std::string> asked = Asked(request.body);
    reply.body = Data(asked);
    if (asked[0] == "acme/c") {  // unknown: never kept
      reply.body =
          "{\"data\": {\"r0\": null}, \"errors\": [{\"path\": "
          "[\"r0\"], \"type\": \"FORBIDDEN\"}]}";
    }
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  // Both runs share this cache and the same kNow, so no answer grows older between them.
  ResultCache cache(kNow, 3600);
  // A batch of one gives each repository its own request, so the handler can look at asked[0]
  // alone and the requests count the repositories asked.
  CheckRun first = CheckWith(server, kList, &cache, 1);
  EXPECT_EQ(first.requests.size(), 5u);
  EXPECT_EQ(first.report.repos.unknown, 1u);
  CheckRun second = CheckWith(server, kList, &cache, 1);
  // The server still holds the five requests of the first run, so six means that just one was
  // added, for the repository left unknown.
  EXPECT_EQ(second.requests.size(), 6u);
  EXPECT_EQ(second.requests.back(), std::vector<std::string>{"acme/c"});
  // Answers from the cache are judged like fresh ones, so acme/old is reported as archived again.
  EXPECT_EQ(Lines(second.report), Lines(first.report));
  EXPECT_EQ(second.report.repos.checked, 4u);
}

}  // namespace
}  // namespace vet

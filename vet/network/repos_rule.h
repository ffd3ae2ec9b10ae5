#ifndef VET_NETWORK_REPOS_RULE_H_
#define VET_NETWORK_REPOS_RULE_H_

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "list/list.h"
#include "vet/network/cache.h"
#include "vet/network/repos_query.h"
#include "vet/policy/repos_policy.h"
#include "vet/reports/report.h"
#include "web/proxy.h"

namespace vet {

// One fault that a rule finds in a repository, for one entry.
struct RepoFinding {
  RepoRule rule;
  Severity severity;
  std::string message;
  // For kMoved: the command that fixes the entry, and the repository's
  // page now; else empty.
  std::string fix = {};
  std::string moved_to = {};
};

// The rules on what the API told (`answer`) of `asked`, for the entry named
// `entry_name`, at `now`, in rule order:
//  - archived: "the repository is archived", an error or a warning as
//    settings.archived says;
//  - disabled: "the repository is disabled by the host", an error;
//  - gone (kGone): "the repository does not exist, or is private", an
//    error;
//  - moved: its name now differs from `asked` other than in letter case:
//    "moved to https://<code_host>/<name now> (fix: enlist -edit
//    <entry_name> -url <that URL>)", the two values quoted for a POSIX
//    shell where they need it; a warning, whose `fix` is the command and
//    `moved_to` the URL;
//  - stale: the last commit of the default branch (else the last push) is
//    more than settings.stale_days days before `now`: "no commit for <N>
//    days (last YYYY-MM-DD)", N the whole days; a warning or an error as
//    settings.stale says, none when it is off.
// A rule that an entry of settings.allow grants to `asked` (compared
// without case) finds nothing. Nothing for an unknown answer.
std::vector<RepoFinding> JudgeRepository(const RepoName& asked,
                                         const RepoAnswer& answer,
                                         std::string_view entry_name,
                                         const ReposSettings& settings,
                                         std::string_view code_host,
                                         std::time_t now);

// How the repository check runs.
struct ReposRunOptions {
  std::string token;  // the API's bearer token
  // The environment variable it came from, as a refused token names it.
  std::string token_variable = "GITHUB_TOKEN";
  double timeout_seconds = 20;
  web::EnvGetter env = web::ProcessEnvironment();  // the proxy variables
  std::time_t now = 0;                             // for the stale rule
  size_t batch = 100;                              // repositories a request
  int in_flight = 2;
  std::chrono::milliseconds backoff{1000};  // before the first retry
  // Earlier answers to reuse, and where this run's go; may be null.
  ResultCache* cache = nullptr;
  // For each entry of the catalogue, whether its repository is asked
  // about; every entry's when empty (as LinkScope::entries).
  std::vector<bool> entries;
};

// How the repository check fails, for the callers that tell failures apart.
enum class ReposFault {
  kTokenRefused,  // the token is bad: no later run with it will do better
};

struct ReposProgress {
  size_t done = 0;   // repositories answered or given up
  size_t total = 0;  // repositories to check
};

// The rules of JudgeRepository over the list: asks settings.api (with
// web::ApiClient) about each distinct repository that the entries of
// `options.entries` name (list::Entry::repository, told apart by its
// row::RepositoryKey), `options.batch` to a request,
// reusing the young answers of the cache and keeping there every kFound and
// kGone one. Each entry gets its findings as problems placed at its name,
// carrying its link.
//
// Failures are never verdicts: a repository that the API did not answer
// for is unknown, and no rule looks at it. A request that failed with a
// 5xx other than a gateway's (web::IsGatewayFailure, which the client asks
// again itself), or an answer that tells nothing, is asked again as two
// halves, once: a half that fails too leaves its repositories unknown. An
// answer that spent the quota (X-RateLimit-Remaining 0, or one whose only word
// is a RATE_LIMITED error) or a rate limit that cannot be waited out stops
// the check: what was not sent stays unknown.
// The unknown repositories are counted by reason, one warning of data.json
// (rule "repos") each: "<N> repositories not checked: <reason>" ("1
// repository"), the reason of the quota "rate limit, resets at HH:MM UTC".
//
// Sets report->repos and adds the problems, then puts them in report order;
// calls `progress` as the answers come. Fails when the client cannot start
// (web::ApiClient::Start's message), and with ReposFault::kTokenRefused
// when the API refuses the token (web::ApiAnswer::token_refused): "the
// API refused the token in <options.token_variable>: 401 Unauthorized" (the
// answer's status), `*report` then as it was.
base::Status CheckReposRule(
    const list::LoadedEntries& catalogue, std::string_view code_host,
    const ReposSettings& settings, const ReposRunOptions& options,
    const std::function<void(const ReposProgress&)>& progress, Report* report);

}  // namespace vet

#endif  // VET_NETWORK_REPOS_RULE_H_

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
#include "vet/policy/list_repositories.h"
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
// without case), or to `allowed_as` where that is given (a repository
// elsewhere than on the code host: HostedRepository::key), finds nothing.
// Nothing for an unknown answer. `code_host` is the repository's host.
std::vector<RepoFinding> JudgeRepository(const RepoName& asked,
                                         const RepoAnswer& answer,
                                         std::string_view entry_name,
                                         const ReposSettings& settings,
                                         std::string_view code_host,
                                         std::time_t now,
                                         std::string_view allowed_as = {});

// How the repository check runs.
struct ReposRunOptions {
  // The code host's token; empty: the first of its token variables that is
  // set in `env`, as for every other host.
  std::string token;
  // The environment variable it came from, as a refused token names it.
  std::string token_variable = "GITHUB_TOKEN";
  double timeout_seconds = 20;
  // The proxy variables, and the tokens of the hosts.
  web::EnvGetter env = web::ProcessEnvironment();
  std::time_t now = 0;  // for the stale rule
  size_t batch = 100;   // repositories a request on GitHub
  int in_flight = 2;    // requests at once to GitHub, and to GitLab
  // Repositories a GraphQL request on GitLab (at most its own limit,
  // kGitlabPathsPerRequest), and requests at once to Forgejo or Gitea.
  size_t gitlab_batch = 50;
  int rest_in_flight = 4;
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
  kNoToken,       // GitHub is to be asked, and no token is there for it
};

struct ReposProgress {
  size_t done = 0;   // repositories answered or given up
  size_t total = 0;  // repositories to check
};

// The rules of JudgeRepository over the list: asks each host of
// `repositories` (FindListRepositories of `catalogue` and `settings`) about
// each distinct repository that the entries of `options.entries` name there
// (told apart by their keys), reusing the young answers of the cache and
// keeping there every kFound and kGone one. All hosts are asked at once over
// one web::ApiClient, each with its own token (ReposRunOptions::token, or its
// token variables in `options.env`; GitLab, Forgejo and Gitea are asked
// without one when none is set):
//  - GitHub: GraphQL at the host's api, `options.batch` repositories a
//    request, `options.in_flight` at once, as "Authorization: bearer".
//  - GitLab: GraphQL at <api>/api/graphql (GitlabProjectsQuery),
//    `options.gitlab_batch` paths a request, `options.in_flight` at once,
//    as "Authorization: Bearer"; a path that the answer does not hold is
//    asked once over REST (GitlabProjectPath): a redirect to a repository
//    (MovedRepositoryOf) is that repository's name now, a 404 kGone.
//  - Forgejo and Gitea: REST, one request a repository
//    (ForgejoRepositoryPath), `options.rest_in_flight` at once, as
//    "Authorization: token"; a redirect and a 404 read as on GitLab.
// Each entry gets its findings as problems placed at its name, carrying its
// link; the moved rule's URL is on the repository's host.
//
// Failures are never verdicts: a repository that its API did not answer
// for is unknown, and no rule looks at it. On GitHub, a request that failed
// with a 5xx other than a gateway's (web::IsGatewayFailure, which the client
// asks again itself), or an answer that tells nothing, is asked again as two
// halves, once: a half that fails too leaves its repositories unknown. An
// answer that spent the quota (X-RateLimit-Remaining 0, or one whose only
// word is a RATE_LIMITED error) or a rate limit that cannot be waited out
// stops the check of its host: what was not sent there stays unknown; the
// other hosts go on. A 401 to a host asked without a token is a failure of
// that host.
// The unknown repositories are counted by host and reason, one warning of
// data.json (rule "repos") each: "<N> repositories not checked: <reason>"
// ("1 repository") on the code host, "<N> repositories on <host> not
// checked: <reason>" on another, the reason of the quota "rate limit,
// resets at HH:MM UTC".
//
// Sets report->repos (with the count of each host checked when a host
// other than the code host was) and adds the problems, then puts them in
// report order; calls `progress` as the answers come. Fails when the
// client cannot start (web::ApiClient::Start's message); with
// ReposFault::kNoToken when a repository is to be asked of a GitHub host
// that has no token: "-repos needs a token in <its first variable>"
// ("-repos needs a token for <host>; name its variable in token_env" when
// it has none); and with ReposFault::kTokenRefused when an API refuses a
// token (web::ApiFault::kTokenRefused): "the API refused the token in
// <variable>: 401 Unauthorized" (the answer's status, the variable the
// token came from), `*report` then as it was.
base::Status CheckReposRule(
    const list::LoadedEntries& catalogue, const ListRepositories& repositories,
    const ReposSettings& settings, const ReposRunOptions& options,
    const std::function<void(const ReposProgress&)>& progress, Report* report);

}  // namespace vet

#endif  // VET_NETWORK_REPOS_RULE_H_

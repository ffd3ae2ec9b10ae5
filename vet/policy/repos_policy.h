#ifndef VET_POLICY_REPOS_POLICY_H_
#define VET_POLICY_REPOS_POLICY_H_

#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "row/code_hosts.h"
#include "vet/settings.h"

namespace vet {

// The rules of the repository check.
enum class RepoRule { kArchived, kDisabled, kGone, kMoved, kStale };
inline constexpr RepoRule kRepoRules[] = {RepoRule::kArchived,
                                          RepoRule::kDisabled, RepoRule::kGone,
                                          RepoRule::kMoved, RepoRule::kStale};

// "archived", "disabled", "gone", "moved" or "stale".
std::string_view RepoRuleName(RepoRule rule);

// What a rule does when it finds its fault.
enum class RuleMode { kOff, kWarn, kError };

// One entry of repos.allow: the rules that one repository may break.
struct RepoAllow {
  std::string repo;    // "owner/name" as written, compared without case
  unsigned rules = 0;  // a bit (1 << rule) per rule allowed
  std::string reason;
  json::TextPosition place;  // of the entry in the policy file

  bool Allows(RepoRule rule) const {
    return (rules & (1u << static_cast<unsigned>(rule))) != 0;
  }
};

// A code host whose repositories -repos asks about.
struct RepoHost {
  std::string host;  // as links name it, in lower case, without a port
  row::HostKind kind = row::HostKind::kGithub;
  // Where its API lives: for GitLab /api/graphql and /api/v4/ below it, for
  // Forgejo and Gitea /api/v1/; for GitHub the GraphQL address itself.
  // Empty in repos.hosts where the policy names none.
  std::string api;
  // The environment variables that may hold its token, the first set one
  // taken; none: it is asked without one.
  std::vector<std::string> token_variables;
};

// The "repos" member of the policy: how -repos asks and judges. The
// defaults are those of a policy without the member.
struct ReposSettings {
  std::string api = kCodeHostingApi;  // the GraphQL address
  int stale_days = 365;
  RuleMode archived = RuleMode::kError;
  RuleMode stale = RuleMode::kWarn;
  std::vector<RepoAllow> allow;
  // repos.hosts, in the order written; each replaces a known host of its
  // name (RepoHosts).
  std::vector<RepoHost> hosts;
};

// The api of a host of repos.hosts that names none: https://HOST, and for
// a GitHub instance its GraphQL address there, https://HOST/api/graphql.
std::string DefaultApiOf(std::string_view host, row::HostKind kind);

// The hosts that -repos knows, by host: the code host (kCodeHostingHost,
// GitHub, at settings.api, its token in GITHUB_TOKEN or else GH_TOKEN),
// gitlab.com (GitLab, GITLAB_TOKEN) and codeberg.org (Forgejo,
// CODEBERG_TOKEN), each at https://HOST but the code host; then those of
// settings.hosts, each in the place of a known one of its name, whose
// token variables it keeps when it names none of its own, and whose api
// when it names none and is of its kind (else DefaultApiOf).
std::vector<RepoHost> RepoHosts(const ReposSettings& settings);

}  // namespace vet

#endif  // VET_POLICY_REPOS_POLICY_H_

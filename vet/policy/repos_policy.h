#ifndef VET_POLICY_REPOS_POLICY_H_
#define VET_POLICY_REPOS_POLICY_H_

#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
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

// The "repos" member of the policy: how -repos asks and judges. The
// defaults are those of a policy without the member.
struct ReposSettings {
  std::string api = kCodeHostingApi;  // the GraphQL address
  int stale_days = 365;
  RuleMode archived = RuleMode::kError;
  RuleMode stale = RuleMode::kWarn;
  std::vector<RepoAllow> allow;
};

}  // namespace vet

#endif  // VET_POLICY_REPOS_POLICY_H_

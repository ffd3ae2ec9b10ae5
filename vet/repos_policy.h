#ifndef VET_REPOS_POLICY_H_
#define VET_REPOS_POLICY_H_

#include <string>
#include <string_view>
#include <vector>

#include "catalog/json_reader.h"
#include "catalog/json_value.h"
#include "catalog/status.h"
#include "vet/json_places.h"
#include "vet/settings.h"

namespace vet {

// The policy file of a list, as messages name it.
inline constexpr char kPolicyFile[] = "vet.json";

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
  catalog::TextPosition place;  // of the entry in the policy file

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
  std::string file = kPolicyFile;  // the policy file, as the allow list's
                                   // warnings name it
};

// The "cache" member of the policy.
struct CacheSettings {
  double max_age_hours = 24;  // a result younger than this is reused
};

// Reads the "repos" member `repos` of a policy document, placed by
// `places`, into `*settings` (from the defaults):
//   {"api": "https://...", "stale_days": 1..36500,
//    "archived": "error"|"warn", "stale": "warn"|"error"|"off",
//    "allow": [{"repo": "owner/name", "rules": ["stale", ...],
//               "reason": "..."}]}
// every member optional; an allow entry without "rules" allows every rule.
// The api must be an https URL, or http to a loopback address. Fails for an
// unknown member, a wrong type or value, with the message
// "<file>:LINE:COLUMN: policy: <what>" placed at the offending member (or
// element), for example `vet.json:3:5: policy: repos.stale: expected
// "warn", "error" or "off"`.
catalog::Status ReadReposPolicy(const catalog::JsonValue& repos,
                                const JsonPlaces& places, std::string_view file,
                                ReposSettings* settings);

// Reads the "cache" member: {"max_age_hours": 0..8760}, as ReadReposPolicy
// reads its own.
catalog::Status ReadCachePolicy(const catalog::JsonValue& cache,
                                const JsonPlaces& places, std::string_view file,
                                CacheSettings* settings);

// Reads a whole policy text whose top-level object may hold "repos" and
// "cache", each read as above; `file` names it in messages. A text that is
// not JSON fails at the place where it stops being valid, with the JSON
// reader's words; one that is not an object, or holds another member,
// fails too.
catalog::Status ReadPolicyText(std::string_view text, std::string_view file,
                               ReposSettings* repos, CacheSettings* cache);

}  // namespace vet

#endif  // VET_REPOS_POLICY_H_

#include "vet/policy/repos_policy.h"

namespace vet {

std::string_view RepoRuleName(RepoRule rule) {
  switch (rule) {
    case RepoRule::kArchived:
      return "archived";
    case RepoRule::kDisabled:
      return "disabled";
    case RepoRule::kGone:
      return "gone";
    case RepoRule::kMoved:
      return "moved";
    case RepoRule::kStale:
      return "stale";
  }
  return "";
}

}  // namespace vet

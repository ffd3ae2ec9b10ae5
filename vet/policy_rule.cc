#include "vet/policy_rule.h"

#include <string>

#include "catalog/quote.h"
#include "vet/entry_rules.h"
#include "web/url.h"

namespace vet {

void CheckExcludePatterns(const Policy& policy, const Catalogue& catalogue,
                          std::vector<Problem>* problems) {
  if (policy.exclude.empty()) return;
  std::vector<bool> used(policy.exclude.size());
  std::vector<int> matched;
  for (const Entry& entry : catalogue.entries) {
    if (!entry.shaped) continue;
    row::RowLink link = LinkOfEntry(entry);
    if (!link.found || link.target.empty()) continue;
    policy.exclude_set.Match(web::StripUserInfo(link.target), &matched);
    for (int index : matched) used[static_cast<size_t>(index)] = true;
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i]) continue;
    const ExcludePattern& pattern = policy.exclude[i];
    Problem problem = FileProblem(
        policy.file, "policy",
        "exclude pattern " + catalog::QuoteForMessage(pattern.pattern) +
            " matches no link");
    problem.line = pattern.place.line;
    problem.column = pattern.place.column;
    problem.severity = Severity::kWarning;
    problems->push_back(std::move(problem));
  }
}

}  // namespace vet

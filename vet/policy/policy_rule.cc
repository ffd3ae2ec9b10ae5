/*
 * Finds the exclude patterns and allow entries of a policy that apply to nothing in the list. Both
 * functions first gather what the list holds, then walk the policy's own vector, so warnings come
 * out in the order of the policy file, one for each unused element, and are appended to what the
 * caller's vector already has. They share no state, and each warning is placed in the policy file,
 * not at a list entry.
 */
#include "vet/policy/policy_rule.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/ascii.h"
#include "base/quote.h"
#include "row/repository.h"
#include "vet/rules/entry_rules.h"
#include "vet/settings.h"
#include "web/url.h"

namespace vet {

void CheckExcludePatterns(const Policy& policy,
                          const list::LoadedEntries& catalogue,
                          const std::vector<TemplateLink>& template_links,
                          std::vector<Problem>* problems) {
  if (policy.exclude.empty() || !catalogue.readable) return;
  // Runs parallel to policy.exclude: Match gives indexes into exclude_set, which must hold the
  // patterns in the same order, or a warning would name the wrong pattern.
  std::vector<bool> used(policy.exclude.size());
  std::vector<int> matched;
  auto mark = [&](std::string_view target) {
    policy.exclude_set.Match(web::StripUserInfo(target), &matched);
    for (int index : matched) used[static_cast<size_t>(index)] = true;
  };
  for (const list::Entry& entry : catalogue.entries) {
    if (!entry.shaped) continue;
    row::RowLink link = LinkOfEntry(entry);
    if (!link.found || link.target.empty()) continue;
    mark(link.target);
  }
  std::string target;
  for (const TemplateLink& link : template_links) {
    if (ClassifyDestination(link.destination, &target) ==
        DestinationKind::kWeb) {
      mark(target);
    }
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i]) continue;
    const ExcludePattern& pattern = policy.exclude[i];
    Problem problem = FileProblem(policy.file, "policy",
                                  "exclude pattern " +
                                      base::QuoteForMessage(pattern.pattern) +
                                      " matches no link");
    problem.line = pattern.place.line;
    problem.column = pattern.place.column;
    problem.severity = Severity::kWarning;
    problems->push_back(std::move(problem));
  }
}

void CheckAllowedRepositories(const Policy& policy,
                              const list::LoadedEntries& catalogue,
                              const ListRepositories& repositories,
                              std::vector<Problem>* problems) {
  if (policy.repos.allow.empty() || !catalogue.readable) return;
  // The views point into the keys held by `repositories`, which must therefore stay unchanged
  // until the lookups below are done.
  std::unordered_set<std::string_view> listed;
  for (const std::optional<HostedRepository>& repo : repositories.of_entries) {
    if (repo) listed.insert(repo->key);
  }
  for (const RepoAllow& allow : policy.repos.allow) {
    // Lowered before the lookup because the comparison is of exact bytes: "Acme/Tool" has to
    // become "acme/tool" to find its key.
    if (listed.count(base::ToLowerAscii(allow.repo)) != 0) continue;
    Problem problem =
        FileProblem(policy.file, "policy",
                    "allowed repository " + base::QuoteForMessage(allow.repo) +
                        " matches no entry");
    problem.line = allow.place.line;
    problem.column = allow.place.column;
    problem.severity = Severity::kWarning;
    problems->push_back(std::move(problem));
  }
}

}  // namespace vet

#ifndef VET_POLICY_POLICY_RULE_H_
#define VET_POLICY_POLICY_RULE_H_

#include <string_view>
#include <vector>

#include "list/list.h"
#include "vet/policy/list_repositories.h"
#include "vet/policy/policy.h"
#include "vet/reports/report.h"
#include "vet/rules/template_links.h"

namespace vet {

// The rules below hold the policy against the whole list, whatever part of
// it a run checks, and find nothing when the catalogue cannot be read
// (!catalogue.readable): every entry would seem unused.

// "policy": a warning for each exclude pattern of `policy` that matches no
// link target of the rows (of the entries of the right shape whose row has a
// link) nor a web link of `template_links` (those of both templates), each
// target taken without its user info as the link check takes it: "exclude
// pattern \"<pattern>\" matches no link", placed at the pattern in the
// policy file.
void CheckExcludePatterns(const Policy& policy,
                          const list::LoadedEntries& catalogue,
                          const std::vector<TemplateLink>& template_links,
                          std::vector<Problem>* problems);

// "policy": a warning for each entry of the policy's repos.allow that names
// no repository of the list (`repositories`, FindListRepositories of
// `catalogue`, compared by their keys): "allowed repository
// \"<owner/name>\" matches no entry", placed at the allow entry in the policy
// file.
void CheckAllowedRepositories(const Policy& policy,
                              const list::LoadedEntries& catalogue,
                              const ListRepositories& repositories,
                              std::vector<Problem>* problems);

}  // namespace vet

#endif  // VET_POLICY_POLICY_RULE_H_

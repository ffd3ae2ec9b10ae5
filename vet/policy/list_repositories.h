#ifndef VET_POLICY_LIST_REPOSITORIES_H_
#define VET_POLICY_LIST_REPOSITORIES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/list.h"
#include "vet/policy/repos_policy.h"

namespace vet {

// A repository that an entry's link names on a code host that -repos
// knows.
struct HostedRepository {
  size_t host = 0;   // its host, of RepoHosts
  std::string path;  // as the link names it: "owner/name", "group/sub/p"
  // How repositories are told apart, in the cache and repos.allow too: on
  // the code host its row::RepositoryKey ("owner/name" in lower case),
  // elsewhere "<host>/<path>" in lower case.
  std::string key;
};

// For each entry of `catalogue`, the repository that its link names on one
// of `hosts` (RepoHosts, the code host `code_host` among them), or none:
// on the code host list::Entry::repository; on another host, a link
// (http or https) whose host (row::HostOfUrl) is one of `hosts` and whose
// decoded path names a repository there (row::HostedRepositoryOfPath).
std::vector<std::optional<HostedRepository>> RepositoriesOfEntries(
    const list::LoadedEntries& catalogue, std::string_view code_host,
    const std::vector<RepoHost>& hosts);

// The repositories of a list on the hosts that -repos knows, worked out
// once a run for every rule that reads them: the repository check, the
// link check that leaves their pages to it, and the unused allow entries.
struct ListRepositories {
  std::string code_host;
  std::vector<RepoHost> hosts;  // RepoHosts of the policy
  // RepositoriesOfEntries, one for each entry of the catalogue.
  std::vector<std::optional<HostedRepository>> of_entries;
};

// The ListRepositories of `catalogue`, whose code host is `code_host`, on
// the hosts of `settings` (RepoHosts).
ListRepositories FindListRepositories(const list::LoadedEntries& catalogue,
                                      std::string_view code_host,
                                      const ReposSettings& settings);

}  // namespace vet

#endif  // VET_POLICY_LIST_REPOSITORIES_H_

/*
 * Works out which repository each entry's link names on the known hosts. An entry that already
 * carries a repository of the code host uses it directly, while other links are parsed and matched
 * by host and path. The results keep the order of the entries, and each refers to its host by
 * index into the host list.
 */
#include "vet/policy/list_repositories.h"

#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/str_cat.h"
#include "row/code_hosts.h"
#include "row/repository.h"
#include "row/target.h"
#include "vet/rules/entry_rules.h"
#include "web/url.h"

namespace vet {

std::vector<std::optional<HostedRepository>> RepositoriesOfEntries(
    const list::LoadedEntries& catalogue, std::string_view code_host,
    const std::vector<RepoHost>& hosts) {
  std::vector<std::optional<HostedRepository>> found(catalogue.entries.size());
  std::unordered_map<std::string, size_t> host_of;
  for (size_t i = 0; i < hosts.size(); ++i) host_of.emplace(hosts[i].host, i);
  // Stays at end() when the code host is not among `hosts`; its entries then get no repository.
  auto code = host_of.find(base::ToLowerAscii(code_host));
  for (size_t i = 0; i < catalogue.entries.size(); ++i) {
    const list::Entry& entry = catalogue.entries[i];
    if (entry.repository) {
      if (code == host_of.end()) continue;
      found[i] = HostedRepository{
          code->second,
          base::StrCat({entry.repository->owner, "/", entry.repository->name}),
          row::RepositoryKey(*entry.repository)};
      continue;
    }
    if (!entry.shaped || entry.code_host_page_without_repository) continue;
    row::RowLink link = LinkOfEntry(entry);
    web::ParsedUrl url;
    if (!link.found || !web::IsRequestTarget(link.target) ||
        !web::ParseUrl(link.target, &url).ok()) {
      continue;
    }
    std::string host = row::HostOfUrl(url);
    auto known = host_of.find(host);
    // A code host link that gets this far has no entry.repository, so it is not given one from its
    // path.
    if (known == host_of.end() ||
        (code != host_of.end() && known->second == code->second)) {
      continue;
    }
    std::optional<std::string> path =
        row::HostedRepositoryOfPath(url.path, hosts[known->second].kind);
    if (!path) continue;
    // Built before `path` is moved from below. The path keeps the link's case and the key does
    // not: G/Sub/P on gitlab.com has the key "gitlab.com/g/sub/p".
    std::string key = base::ToLowerAscii(base::StrCat({host, "/", *path}));
    found[i] =
        HostedRepository{known->second, std::move(*path), std::move(key)};
  }
  return found;
}

ListRepositories FindListRepositories(const list::LoadedEntries& catalogue,
                                      std::string_view code_host,
                                      const ReposSettings& settings) {
  ListRepositories repositories;
  repositories.code_host = std::string(code_host);
  repositories.hosts = RepoHosts(settings);
  repositories.of_entries =
      RepositoriesOfEntries(catalogue, code_host, repositories.hosts);
  return repositories;
}

}  // namespace vet

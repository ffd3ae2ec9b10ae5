#include "vet/policy/repos_policy.h"

#include "base/str_cat.h"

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

std::string DefaultApiOf(std::string_view host, row::HostKind kind) {
  return base::StrCat(
      {"https://", host, kind == row::HostKind::kGithub ? "/api/graphql" : ""});
}

std::vector<RepoHost> RepoHosts(const ReposSettings& settings) {
  std::vector<RepoHost> hosts = {
      {kCodeHostingHost,
       row::HostKind::kGithub,
       settings.api,
       {"GITHUB_TOKEN", "GH_TOKEN"}},
      {"gitlab.com",
       row::HostKind::kGitlab,
       "https://gitlab.com",
       {"GITLAB_TOKEN"}},
      {"codeberg.org",
       row::HostKind::kForgejo,
       "https://codeberg.org",
       {"CODEBERG_TOKEN"}},
  };
  for (const RepoHost& given : settings.hosts) {
    RepoHost* known = nullptr;
    for (RepoHost& host : hosts) {
      if (host.host == given.host) known = &host;
    }
    RepoHost host = given;
    bool same_kind = known != nullptr && known->kind == given.kind;
    if (host.api.empty()) {
      host.api = same_kind ? known->api : DefaultApiOf(host.host, host.kind);
    }
    if (known == nullptr) {
      hosts.push_back(std::move(host));
      continue;
    }
    if (host.token_variables.empty()) {
      host.token_variables = std::move(known->token_variables);
    }
    *known = std::move(host);
  }
  return hosts;
}

}  // namespace vet

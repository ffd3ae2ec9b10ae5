#ifndef ROW_TARGET_H_
#define ROW_TARGET_H_

#include <optional>
#include <string>
#include <string_view>

#include "row/repository.h"
#include "web/url.h"

namespace row {

// The form in which two link targets that lead to the same page are equal:
// scheme and host in lower case, no user info, no default port (80 for
// http, 443 for https), no fragment, one trailing "/" of the path dropped,
// and for `code_host` (compared without case) also a ".git" at the end of
// the path dropped and the path in lower case. The query stays as typed. A
// target that does not parse as an absolute URL with a host is returned
// without its fragment and otherwise unchanged.
std::string NormalisedTarget(std::string_view target,
                             std::string_view code_host);

// The code-host test: whether the URL `url` (parsed, with a host) is on
// `host`, the code host: its host in lower case and without the scheme's
// default port, as NormalisedTarget compares hosts, equal to `host` in lower
// case. vet's rules and the repository of a link all go by it.
bool IsOnHost(const web::ParsedUrl& url, std::string_view host);

// The host of `url` as the code-host test compares it: in lower case and
// without the scheme's default port ("GitLab.com:443" over https is
// "gitlab.com").
std::string HostOfUrl(const web::ParsedUrl& url);

// The one exception to IsOnHost: whether the host of enlist's -url value,
// `url_host` as parsed, is `code_host` byte for byte (no case folded, no
// port dropped), as the classification of that value is fixed to compare
// them. https://GitHub.com/o/r and https://github.com:443/o/r are therefore
// no repository pages to enlist, while IsOnHost takes both.
bool IsCodeHostAsTyped(std::string_view url_host, std::string_view code_host);

// Whether the link targets `a` and `b` lead to the same page: equal in
// their NormalisedTarget forms.
bool SameTarget(std::string_view a, std::string_view b,
                std::string_view code_host);

// The repository of `code_host` that the link target `target` leads into,
// owner and name as typed: for an absolute URL of that host (IsOnHost)
// whose decoded path names a repository (RepositoryOfPath), a ".git" at
// the end of the name (in any case) dropped; std::nullopt for any other
// target, and when nothing is left of the name.
std::optional<RepositoryPath> RepositoryPathOf(std::string_view target,
                                               std::string_view code_host);
// The same of a target already parsed as `url`.
std::optional<RepositoryPath> RepositoryPathOf(const web::ParsedUrl& url,
                                               std::string_view code_host);

// What a link target tells of the code host.
struct CodeHostLink {
  // An absolute URL (any scheme, or none) with a host on the code host
  // (IsOnHost) whose decoded path names no repository (RepositoryOfPath):
  // an organisation's or a user's page, or the host's own.
  bool page_without_repository = false;
  // For an http or https URL, RepositoryPathOf, as views of the target
  // itself, or of its decoded path where `decoded` is set.
  std::optional<RepositoryView> repository;
  bool decoded = false;
};

// What `target` tells of `code_host`, read as ParseUrl reads it, but with
// no parse for the common plain link (an http or https URL of letters,
// digits, "-", ".", "_", "~" and "/" with no escape, user info, query or
// fragment), whose pieces stand as typed. A target that does not parse
// tells nothing. After a parse, `*decoded_path` is set to the decoded path,
// of which the repository's views then are (`decoded`); it is left alone
// for a plain link.
CodeHostLink CodeHostLinkOf(std::string_view target, std::string_view code_host,
                            std::string* decoded_path);

// RepositoryPathOf as its RepositoryKey, "owner/repository" in lower case;
// empty where that
// gives none. /Owner/Repo.git/tree/x and /owner/repo?tab=readme both give
// "owner/repo".
std::string RepositoryOf(std::string_view target, std::string_view code_host);

}  // namespace row

#endif  // ROW_TARGET_H_

#ifndef ROW_CODE_HOSTS_H_
#define ROW_CODE_HOSTS_H_

#include <optional>
#include <string>
#include <string_view>

namespace row {

// The kinds of code host whose repositories the list's links may name.
enum class HostKind { kGithub, kGitlab, kForgejo, kGitea };

// "github", "gitlab", "forgejo" or "gitea".
std::string_view HostKindName(HostKind kind);

// The kind that `name` names (as HostKindName gives it), or none.
std::optional<HostKind> HostKindNamed(std::string_view name);

// The repository that the decoded path `path` of a page on a code host of
// `kind` names, as typed and without the "/" before it; std::nullopt when
// the path names none.
//  - GitHub, Forgejo and Gitea: "OWNER/REPO", the path's first two pieces
//    (RepositoryViewOfPath), a ".git" at the end of REPO (in any case)
//    dropped.
//  - GitLab: "GROUP[/SUBGROUP...]/PROJECT", the pieces before a "-" piece
//    (/g/s/p/-/tree/main is g/s/p) or before one of the routes that
//    GitLab keeps from names under a project ("tree", "blob", "raw",
//    "blame", "commits", "wikis", ...), at least two of them, none empty
//    (one "/" at the end aside), a ".git" at the end of PROJECT dropped.
// On GitLab, Forgejo and Gitea, a path whose first piece is one of the
// host's own pages ("explore", "api", "user", "users", "groups", "org",
// "admin", "help", "search", "-") names none.
std::optional<std::string> HostedRepositoryOfPath(std::string_view path,
                                                  HostKind kind);

}  // namespace row

#endif  // ROW_CODE_HOSTS_H_

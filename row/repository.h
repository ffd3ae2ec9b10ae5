#ifndef ROW_REPOSITORY_H_
#define ROW_REPOSITORY_H_

#include <optional>
#include <string>
#include <string_view>

namespace row {

// The repository that a page of the code-hosting service names.
struct RepositoryPath {
  std::string owner;
  std::string name;
};

// The owner and the name in the decoded path `path` of a URL of the
// code-hosting service: its second and third pieces when split at every "/"
// (for /owner/repo/tree/main, owner and repo). std::nullopt when the path
// names no repository: fewer pieces, or an empty owner or name (an
// organisation or user page such as /traccar or /cozy/, the host's own
// page /, /owner//repo or //repo).
std::optional<RepositoryPath> RepositoryOfPath(std::string_view path);

// A repository as views of the bytes that name it.
struct RepositoryView {
  std::string_view owner;
  std::string_view name;
};

// RepositoryOfPath as views of `path`.
std::optional<RepositoryView> RepositoryViewOfPath(std::string_view path);

// "owner/name" of `repository` in lower case: how repositories are told
// apart (the code host ignores the case of both).
std::string RepositoryKey(std::string_view owner, std::string_view name);
std::string RepositoryKey(const RepositoryPath& repository);
std::string RepositoryKey(const RepositoryView& repository);

}  // namespace row

#endif  // ROW_REPOSITORY_H_

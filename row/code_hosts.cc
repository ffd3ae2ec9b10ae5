#include "row/code_hosts.h"

#include <vector>

#include "base/ascii.h"
#include "base/str_cat.h"
#include "row/repository.h"

namespace row {
namespace {

constexpr std::pair<HostKind, std::string_view> kKindNames[] = {
    {HostKind::kGithub, "github"},
    {HostKind::kGitlab, "gitlab"},
    {HostKind::kForgejo, "forgejo"},
    {HostKind::kGitea, "gitea"},
};

// Pages of the host itself, which no user or group may be named.
constexpr std::string_view kHostPages[] = {
    "-",    "admin", "api",    "explore", "groups",
    "help", "org",   "search", "user",    "users",
};

// What GitLab keeps from the names below a project, because its older page
// addresses put them right after the project (/g/p/tree/main).
constexpr std::string_view kGitlabProjectRoutes[] = {
    "-",      "badges", "blame", "blob",      "builds", "commits",
    "create", "edit",   "files", "find_file", "new",    "preview",
    "raw",    "refs",   "tree",  "update",    "wikis",
};

template <size_t N>
bool OneOf(std::string_view piece, const std::string_view (&names)[N]) {
  for (std::string_view name : names) {
    if (piece == name) return true;
  }
  return false;
}

bool DropGitEnding(std::string_view* name) {
  if (name->size() >= 4 &&
      base::EqualsLowerAscii(name->substr(name->size() - 4), ".git")) {
    name->remove_suffix(4);
  }
  return !name->empty();
}

// `path` begins with "/".
std::optional<std::string> GitlabProject(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 1;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string_view piece = path.substr(
        start, slash == std::string_view::npos ? slash : slash - start);
    bool last = slash == std::string_view::npos;
    if (!pieces.empty() && OneOf(piece, kGitlabProjectRoutes)) break;
    if (piece.empty()) {
      if (last) break;  // one "/" at the end
      return std::nullopt;
    }
    pieces.push_back(piece);
    if (last) break;
    start = slash + 1;
  }
  if (pieces.size() < 2) return std::nullopt;
  if (!DropGitEnding(&pieces.back())) return std::nullopt;
  std::string project(pieces.front());
  for (size_t i = 1; i < pieces.size(); ++i) {
    project = base::StrCat({project, "/", pieces[i]});
  }
  return project;
}

}  // namespace

std::string_view HostKindName(HostKind kind) {
  for (const auto& [each, name] : kKindNames) {
    if (each == kind) return name;
  }
  return "";
}

std::optional<HostKind> HostKindNamed(std::string_view name) {
  for (const auto& [kind, each] : kKindNames) {
    if (each == name) return kind;
  }
  return std::nullopt;
}

std::optional<std::string> HostedRepositoryOfPath(std::string_view path,
                                                  HostKind kind) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (kind != HostKind::kGithub) {
    size_t end = path.find('/', 1);
    std::string_view first = path.substr(
        1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    if (OneOf(first, kHostPages)) return std::nullopt;
  }
  if (kind == HostKind::kGitlab) return GitlabProject(path);
  std::optional<RepositoryView> repository = RepositoryViewOfPath(path);
  if (!repository || !DropGitEnding(&repository->name)) return std::nullopt;
  return base::StrCat({repository->owner, "/", repository->name});
}

}  // namespace row

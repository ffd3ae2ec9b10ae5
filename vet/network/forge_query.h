#ifndef VET_NETWORK_FORGE_QUERY_H_
#define VET_NETWORK_FORGE_QUERY_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "row/code_hosts.h"
#include "vet/network/repos_query.h"

namespace vet {

// What GitLab, Forgejo and Gitea are asked about their repositories, and
// how their answers read. A repository is its path as a link names it
// ("group/subgroup/project", "owner/repo"); the answers give theirs in
// RepoAnswer::name_with_owner and the last activity (GitLab's
// lastActivityAt, Forgejo's updated_at) in RepoAnswer::pushed_at.

// The most paths that GitLab's projects(fullPaths:) takes in one request.
inline constexpr size_t kGitlabPathsPerRequest = 50;

// The GraphQL query about `paths` (at most kGitlabPathsPerRequest):
//   query { projects(fullPaths: ["...", ...], first: N) { nodes { fullPath
//   archived lastActivityAt } } }
std::string GitlabProjectsQuery(std::span<const std::string> paths);

// Its POST body: {"query": "<the query>"}.
std::string GitlabProjectsRequestBody(std::span<const std::string> paths);

// Reads the answer `body` to GitlabProjectsQuery of `paths` into
// `*answers` (one for each path, in order): a node whose fullPath is the
// path (without case) makes it kFound; a path that no node names stays
// kUnknown with no reason, to be asked on its own (GitlabProjectPath). A
// node of the wrong shape, or a fullPath that is no repository path
// (IsRepositoryPath), is left out. Fails, with the reason alone, for an
// answer that tells nothing: "malformed answer" for a body that is not a
// JSON object whose data.projects.nodes is an array, or `API error:
// "<message>"` of its first error when it has no data.
base::Status ReadGitlabProjectsAnswer(std::string_view body,
                                      std::span<const std::string> paths,
                                      std::vector<RepoAnswer>* answers);

// The REST path of one project below the API's address:
// "/api/v4/projects/<the path percent-encoded, "/" as %2F>".
std::string GitlabProjectPath(std::string_view path);

// The REST path of one repository below the API's address:
// "/api/v1/repos/<owner>/<repo>", each percent-encoded; `path` is
// "owner/repo".
std::string ForgejoRepositoryPath(std::string_view path);

// Reads a 200 answer to GitlabProjectPath (path_with_namespace, archived,
// last_activity_at) or to ForgejoRepositoryPath (full_name, archived,
// updated_at), by `kind`, as kFound into `*answer`. Fails with "malformed
// answer" for a body of another shape, or a name that is no repository
// path.
base::Status ReadRestRepositoryAnswer(std::string_view body, row::HostKind kind,
                                      RepoAnswer* answer);

// The repository that a redirect's `location` leads to, the request having
// been `request` (an absolute URL) to the API at `api`: a Location (made
// absolute against `request`) whose path is the API's REST path of a
// repository gives that repository (GitLab: the project's path; Forgejo
// and Gitea: OWNER/REPO), any other the repository its page names
// (row::HostedRepositoryOfPath). std::nullopt when it names none, by a
// repository path (IsRepositoryPath), as for a project's number.
std::optional<std::string> MovedRepositoryOf(std::string_view location,
                                             std::string_view request,
                                             std::string_view api,
                                             row::HostKind kind);

}  // namespace vet

#endif  // VET_NETWORK_FORGE_QUERY_H_

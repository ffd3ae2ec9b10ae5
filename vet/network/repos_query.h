#ifndef VET_NETWORK_REPOS_QUERY_H_
#define VET_NETWORK_REPOS_QUERY_H_

#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "row/repository.h"

namespace vet {

// A repository as a link names it (owner and name as typed).
using RepoName = row::RepositoryPath;

// What the API told of one repository.
struct RepoAnswer {
  enum class State { kUnknown, kFound, kGone };
  State state = State::kUnknown;
  // kFound: the repository's name now, as "Owner/Name".
  std::string name_with_owner;
  bool archived = false;
  bool disabled = false;
  // As the API gives them (ISO 8601, "2024-05-01T12:00:00Z"); empty when
  // null: the last push, and the last commit of the default branch.
  std::string pushed_at;
  std::string committed_date;
  // kUnknown: why the API told nothing ("API error FORBIDDEN", ...).
  std::string reason;

  bool operator==(const RepoAnswer&) const = default;
};

// Whether `path` is a repository's name that a message may show, and a
// link be made of, as it stands: pieces of ASCII letters, digits, "-", "_"
// and "." (never "." or ".." alone) joined by "/", two of them, or with
// `nested` (GitLab's subgroups) two or more.
bool IsRepositoryPath(std::string_view path, bool nested);

// The time that an ISO 8601 date and time of the API stands for:
// "YYYY-MM-DDTHH:MM:SS", optional fractional seconds, then "Z" or an
// offset "+HH:MM"/"-HH:MM". std::nullopt for anything else.
std::optional<std::time_t> ParseApiTime(std::string_view text);

// `value` as a GraphQL string literal: in double quotes, with `"` and `\`
// after a backslash, the control characters (below 0x20, and 0x7F) as
// \uXXXX, and each byte that is not part of a valid UTF-8 sequence as
// \uFFFD; everything else as it is.
std::string GraphQlString(std::string_view value);

// The query about `repos`, one alias "r<i>" for repos[i]:
//   query { r0: repository(owner: "...", name: "...") { nameWithOwner
//   isArchived isDisabled pushedAt defaultBranchRef { target { ... on
//   Commit { committedDate } } } } r1: ... }
std::string ReposQuery(std::span<const RepoName> repos);

// The POST body of that query: {"query": "<the query>"}.
std::string ReposRequestBody(std::span<const RepoName> repos);

// How an answer fails, for the callers that tell failures apart.
enum class ReposAnswerFault {
  kRateLimited,  // the quota, told in the answer rather than its headers
};

// Reads the answer `body` to ReposQuery of `count` repositories into
// `*answers` (`count` of them, in the order asked). An alias whose data is an
// object of the right shape is kFound: its nameWithOwner in the form
// OWNER/NAME, each of ASCII letters, digits, "-", "_" and "." (not "." or
// ".." alone). One without data is kGone when an error of type NOT_FOUND
// has its alias first in its "path"; with another error of its alias, or
// else an error without a path, it is kUnknown with "API error <TYPE>" (the
// type quoted as base::QuoteForMessage quotes unless it is a word of ASCII
// letters, digits and "_"), or `API error: "<message>"` for an error
// without a type; with none, or with data of the wrong shape, kUnknown with
// "malformed answer". Fails, with the reason alone, when the answer tells
// nothing of any repository: "malformed answer" for a body that is not a
// JSON object or whose "data" is not an object or null, and the reason of
// its first error for one without data (the first without a path, if any),
// with ReposAnswerFault::kRateLimited when that error's type is
// RATE_LIMITED.
base::Status ReadReposAnswer(std::string_view body, size_t count,
                             std::vector<RepoAnswer>* answers);

}  // namespace vet

#endif  // VET_NETWORK_REPOS_QUERY_H_

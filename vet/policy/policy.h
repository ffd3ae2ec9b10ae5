#ifndef VET_POLICY_POLICY_H_
#define VET_POLICY_POLICY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "json/json_reader.h"
#include "vet/network/cache.h"
#include "vet/policy/exclude_set.h"
#include "vet/policy/repos_policy.h"
#include "web/link_checker.h"

namespace vet {

// The name of the policy file in a list directory.
inline constexpr char kPolicyFile[] = "vet.json";

// One pattern of links.exclude.
struct ExcludePattern {
  std::string pattern;
  std::string reason;        // empty when none is given
  json::TextPosition place;  // of its "pattern" member
};

// What the policy file says; every part optional, the defaults otherwise.
struct Policy {
  std::string file;  // the file as messages name it; empty for no file
  std::vector<ExcludePattern> exclude;
  ExcludeSet exclude_set;  // the patterns of `exclude`, in order, compiled
  web::LinkPolicy links;   // links.status and links.hosts
  std::optional<int> retries;
  std::optional<double> timeout_seconds;
  std::optional<std::string> user_agent;
  ReposSettings repos;  // repos: how -repos asks and judges
  CacheSettings cache;  // cache: how long -cache keeps a result
};

// The Status code of a policy that is not valid: its message is the whole
// line to show.
enum class PolicyFault { kInvalid };

// Reads the policy document `text`, the file that messages name `file`:
//   {"links": {"exclude": [{"pattern": RE2, "reason": TEXT}...],
//              "status": {CODE or CLASS: "ok" | "warn" | "error"...},
//              "hosts": {HOST: {"status": {...}, "jobs": N,
//                               "headers": {NAME: VALUE...}}...},
//              "retries": 0 to 5, "timeout": SECONDS, "user_agent": TEXT},
//    "repos": {"api": URL, "stale_days": 1 to 36500,
//              "archived": "error" | "warn",
//              "stale": "warn" | "error" | "off",
//              "allow": [{"repo": "owner/name", "rules": [RULE...],
//                         "reason": TEXT}...],
//              "hosts": {HOST: {"kind": KIND, "api": URL,
//                               "token_env": VARIABLE}...}},
//    "cache": {"max_age_hours": 0 to 8760}}
// every member optional. A code is three digits from 100 to 999, a class a
// digit from 1 to 9 then "xx"; a host a name without a port, compared
// without case; jobs from 1 to 100000; a header name a token of HTTP and its
// value without control characters; timeout above 0 and at most 86400;
// user_agent not empty and without control characters. The api is an https
// URL, or http to a loopback address (both apis); a KIND "github", "gitlab",
// "forgejo" or "gitea", which each host of repos.hosts must give, its other
// members optional; a VARIABLE a name of letters, digits and "_", not
// first a digit; a RULE is "archived", "disabled",
// "gone", "moved" or "stale", and an allow entry without "rules" allows
// every rule. Fails, with code PolicyFault::kInvalid, with
// "<file>:<line>:<column>: policy: <what is wrong>" for a text that is not JSON
// (at the place where it stops being valid), an unknown or repeated member, a
// value of the wrong type or range, or an invalid pattern (with RE2's reason),
// placed at the offending member's name (an array element at its first byte).
// Types are checked while the text is read: past the first value of the
// wrong type, or member name unknown or repeated, nothing is kept, so a
// fault at the start of a large text costs no memory for the rest. A text
// over 1 MiB is not read: "<file>: policy: larger than 1 MiB", the same
// code. `*policy` is then unspecified.
base::Status ReadPolicy(std::string_view text, std::string_view file,
                        Policy* policy);

// Reads the policy file `path`, named `shown` in messages, into `*policy`
// (which is reset first, and has `file` set to `shown` when there is a
// file). A file that does not exist is no policy when `optional`, the
// defaults then standing. With `list_root`, the real path of the list
// directory, `path` is the list's own policy file, and one whose real path
// leaves the list is not opened ("open <shown>: outside the list"). A file
// over 1 MiB is refused before it is read, as ReadPolicy refuses the text.
// Fails as ReadPolicy does, or, when the file cannot be opened or read (or
// is not a regular file, or its reading runs out of memory: "read <shown>:
// too large for memory"), with "<operation> <shown>: <reason>"
// (files::FileErrorText) and no PolicyFault.
base::Status LoadPolicy(const std::string& path, std::string_view shown,
                        bool optional, Policy* policy,
                        const std::string& list_root = "");

// Sets what the policy gives of the link check's options: the status
// tables, the hosts, the exclusions (by `*policy`'s patterns, which must
// outlive the check), retries (default 1), timeout (when given) and the
// User-Agent (default "vet/<version>" as `default_user_agent` gives it).
void ApplyPolicy(const Policy& policy, std::string_view default_user_agent,
                 web::LinkCheckOptions* options);

}  // namespace vet

#endif  // VET_POLICY_POLICY_H_

#ifndef ROW_TARGET_H_
#define ROW_TARGET_H_

#include <string>
#include <string_view>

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

// Whether the link targets `a` and `b` lead to the same page: equal in
// their NormalisedTarget forms.
bool SameTarget(std::string_view a, std::string_view b,
                std::string_view code_host);

// The repository of `code_host` that the link target `target` leads into:
// for an absolute URL of that host (compared as NormalisedTarget compares
// hosts) whose decoded path begins with an owner and a repository segment,
// both not empty, "owner/repository" in lower case without a ".git" at the
// end of the repository; empty for any other target. /Owner/Repo.git/tree/x
// and /owner/repo?tab=readme both give "owner/repo".
std::string RepositoryOf(std::string_view target, std::string_view code_host);

}  // namespace row

#endif  // ROW_TARGET_H_

#ifndef VET_SCOPE_GIT_REVISION_H_
#define VET_SCOPE_GIT_REVISION_H_

#include <string>

#include "base/status.h"

namespace vet {

// Reading the files of a list as a git revision holds them: each with one
// run of git (no shell) in `dir`, the list directory, with every limit of
// process::RunCommand and its messages in English. A failure's message is the
// reason alone: "cannot run git: <reason>", "git took longer than 60 s",
// git's own words ("not a git repository (or any of the parent
// directories): .git") or "unknown revision or not a commit".

// The object name of the commit that `ref` names in the repository of
// `dir`.
base::Status ResolveCommit(const std::string& dir, const std::string& ref,
                           std::string* commit);

// The content of the file `path` (inside `dir`) in `commit` (an object name
// from ResolveCommit), byte for byte; `*found` false and `*text` empty when
// the commit holds no such file.
base::Status ReadFileAtCommit(const std::string& dir, const std::string& commit,
                              const std::string& path, bool* found,
                              std::string* text);

}  // namespace vet

#endif  // VET_SCOPE_GIT_REVISION_H_

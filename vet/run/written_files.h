#ifndef VET_RUN_WRITTEN_FILES_H_
#define VET_RUN_WRITTEN_FILES_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace vet {

// The Status code of a file that vet was asked to write but never writes:
// one of the list's own.
enum class WrittenFileFault { kListFile };

// Checks that `path`, the file that the option `flag` ("-cache",
// "-summary") names, is none of the list's files in `dir`: data.json,
// README.md, type.lst, the two templates, vet.json and `policy_file` (the
// file of -policy, when given). The paths are compared after every
// symbolic link is followed (a final name may be missing: a file that
// would be made there is refused too), and an existing file also by its
// identity, so that no link, hard or symbolic, leads a write to the list.
// Fails, code WrittenFileFault::kListFile, with "<flag> <path>: is the
// list's <name>, which vet never writes".
base::Status CheckNotListFile(std::string_view flag, const std::string& path,
                              const std::string& dir,
                              const std::optional<std::string>& policy_file);

}  // namespace vet

#endif  // VET_RUN_WRITTEN_FILES_H_

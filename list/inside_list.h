#ifndef LIST_INSIDE_LIST_H_
#define LIST_INSIDE_LIST_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "files/file_util.h"
#include "files/unique_fd.h"

namespace list {

// The Status code of a file of the list whose real path leaves the list
// directory: a contributor's symbolic link to a file of the machine, which
// vet must not read.
enum class ListFault { kOutsideList };

// The reason of that fault, as messages show it: "outside the list".
base::Status OutsideListError();

// The real path of the list directory `dir` (every symbolic link followed,
// no "." or ".." left). Fails with the errno of the look-up, the reason
// alone.
base::Status RealListDirectory(const std::string& dir, std::string* root);

// Whether the real path `real` is the directory of the real path `root`
// or lies under it.
bool IsInsideList(std::string_view root, std::string_view real);

// Opens the file `path` of the list whose real directory is `root` for
// reading, as files::OpenForReading does with `kind`. A file whose real
// path leaves `root` is not opened: fails with OutsideListError(), code
// ListFault::kOutsideList. Otherwise fails as OpenForReading does.
base::Status OpenInsideList(
    const std::string& root, const std::string& path, files::UniqueFd* fd,
    files::OpenKind kind = files::OpenKind::kFileOrDirectory);

// Whether `path`, a relative path of the list in `dir` (real directory
// `root`), names something there as a reader of the list on the code host
// finds it: after "." and ".." are taken away by the text alone (a ".."
// above the list's top leaves it), the path must exist (stat succeeds) and
// its real path stay inside `root`. A loop of links, a denied look-up and a
// path that leaves the list are all false.
bool ExistsInsideList(const std::string& root, const std::string& dir,
                      std::string_view path);

}  // namespace list

#endif  // LIST_INSIDE_LIST_H_

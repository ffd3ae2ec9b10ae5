#include "list/inside_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace list {
namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The real path of `path`, or the errno of the failed look-up.
int RealPath(const std::string& path, std::string* real) {
  std::unique_ptr<char, FreeDeleter> resolved(
      ::realpath(path.c_str(), nullptr));
  if (resolved == nullptr) return errno;
  *real = resolved.get();
  return 0;
}

// `path` with "." and ".." taken away by its text, as a browser resolves a
// relative link; false when a ".." climbs above its start.
bool NormalisePath(std::string_view path, std::string* normal) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view()
                                           : path.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (names.empty()) return false;
      names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  normal->clear();
  for (std::string_view name : names) {
    if (!normal->empty()) *normal += '/';
    *normal += name;
  }
  return true;
}

}  // namespace

base::Status OutsideListError() {
  return base::Status::Error("outside the list", ListFault::kOutsideList);
}

base::Status RealListDirectory(const std::string& dir, std::string* root) {
  if (int error = RealPath(dir, root)) return files::ErrnoError(error);
  return base::Status::Ok();
}

bool IsInsideList(std::string_view root, std::string_view real) {
  if (root == "/") return real.starts_with('/');
  return real.starts_with(root) &&
         (real.size() == root.size() || real[root.size()] == '/');
}

base::Status OpenInsideList(const std::string& root, const std::string& path,
                            files::UniqueFd* fd, files::OpenKind kind) {
  fd->reset();
  std::string real;
  // A path that cannot be resolved is opened as it is, for the open's own
  // reason (a missing file, a loop of links).
  if (RealPath(path, &real) != 0) return files::OpenForReading(path, fd, kind);
  if (!IsInsideList(root, real)) return OutsideListError();
  // The path that was checked is the one opened: a link changed since then
  // is not followed.
  return files::OpenForReading(real, fd, kind);
}

bool ExistsInsideList(const std::string& root, const std::string& dir,
                      std::string_view path) {
  std::string normal;
  if (!NormalisePath(path, &normal)) return false;
  std::string real;
  if (RealPath(normal.empty() ? dir : dir + "/" + normal, &real) != 0) {
    return false;
  }
  struct stat info;
  return ::stat(real.c_str(), &info) == 0 && IsInsideList(root, real);
}

}  // namespace list

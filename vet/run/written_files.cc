#include "vet/run/written_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "catalog/list_files.h"
#include "files/file_util.h"
#include "vet/policy/policy.h"

namespace vet {
namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// Where a write to `path` would land: its links followed to the end, then
// the real path of the directory with the last name. Empty when that cannot
// be told (a loop of links, a directory that cannot be looked up), where a
// write fails as well.
std::string Landing(const std::string& path) {
  std::string resolved;
  if (!files::ResolveLinks(path, &resolved).ok()) return "";
  size_t slash = resolved.find_last_of('/');
  std::string base =
      slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return "";
  std::unique_ptr<char, FreeDeleter> directory(
      ::realpath(files::DirectoryOf(resolved).c_str(), nullptr));
  if (directory == nullptr) return "";
  std::string landing = directory.get();
  if (landing != "/") landing += '/';
  return landing + base;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

base::Status CheckNotListFile(std::string_view flag, const std::string& path,
                              const std::string& dir,
                              const std::optional<std::string>& policy_file) {
  struct ListFile {
    std::string name;  // as the message names it
    std::string path;
  };
  std::vector<ListFile> list;
  for (const char* name :
       {catalog::kDataJson, catalog::kReadme, catalog::kTypeList,
        catalog::kHeadTemplate, catalog::kFootTemplate, kPolicyFile}) {
    list.push_back({name, dir + "/" + name});
  }
  if (policy_file) list.push_back({*policy_file, *policy_file});

  std::string landing = Landing(path);
  for (const ListFile& file : list) {
    bool same = !landing.empty() && landing == Landing(file.path);
    if (same || SameFile(path, file.path)) {
      return base::Status::Error(std::string(flag) + " " + path +
                                     ": is the list's " + file.name +
                                     ", which vet never writes",
                                 WrittenFileFault::kListFile);
    }
  }
  return base::Status::Ok();
}

}  // namespace vet

#include "vet/file_names.h"

namespace vet {

std::string PathInList(std::string_view dir, std::string_view name) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (dir == ".") return std::string(name);
  std::string path(dir);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

void NameFilesInList(std::string_view dir, Report* report) {
  for (Problem& problem : report->problems) {
    problem.file = PathInList(dir, problem.file);
  }
}

}  // namespace vet

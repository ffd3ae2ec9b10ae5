/*
 * Joins a list directory and a file name with exactly one slash between them.
 */
#include "list/path_in_list.h"

namespace list {

std::string PathInList(std::string_view dir, std::string_view name) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  // "./" has become "." by now.
  if (dir == ".") return std::string(name);
  std::string path(dir);
  // Only the root still ends in a slash here.
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace list

#ifndef LIST_PATH_IN_LIST_H_
#define LIST_PATH_IN_LIST_H_

#include <string>
#include <string_view>

namespace list {

// The path by which the user opens the file `name` (a path inside the list,
// such as "data.json") of the list in `dir` (as given on the command line):
// `name` itself when `dir` is "." or "./", else `dir` without its trailing
// slashes, one "/" and `name` ("list/data.json", "/data.json" for "/").
std::string PathInList(std::string_view dir, std::string_view name);

}  // namespace list

#endif  // LIST_PATH_IN_LIST_H_

#ifndef VET_FILE_NAMES_H_
#define VET_FILE_NAMES_H_

#include <string>
#include <string_view>

#include "vet/report.h"

namespace vet {

// The path by which the user opens the file `name` (a path inside the list,
// such as "data.json") of the list in `dir` (as given on the command line):
// `name` itself when `dir` is "." or "./", else `dir` without its trailing
// slashes, one "/" and `name` ("list/data.json", "/data.json" for "/").
std::string PathInList(std::string_view dir, std::string_view name);

// Names the file of every problem of `*report` by PathInList.
void NameFilesInList(std::string_view dir, Report* report);

}  // namespace vet

#endif  // VET_FILE_NAMES_H_

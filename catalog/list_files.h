#ifndef CATALOG_LIST_FILES_H_
#define CATALOG_LIST_FILES_H_

// The files of a list directory, by their paths relative to it, which are
// also the names that messages give them, and the words the programs use
// for them.

#include <string>
#include <string_view>

namespace catalog {

inline constexpr char kDataJson[] = "data.json";  // the catalogue
inline constexpr char kTypeList[] = "type.lst";   // the names of the types
inline constexpr char kHeadTemplate[] = "template/head.md";  // before the table
inline constexpr char kFootTemplate[] = "template/foot.md";  // after the table
inline constexpr char kReadme[] = "README.md";  // the published list

// The line, without its line end, that reports a file opened for the run:
// "Successfully Opened <path>".
std::string OpenedLine(std::string_view path);

}  // namespace catalog

#endif  // CATALOG_LIST_FILES_H_

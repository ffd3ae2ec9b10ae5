#ifndef CATALOG_TYPE_LIST_H_
#define CATALOG_TYPE_LIST_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_source.h"

namespace catalog {

// Longest line of the type list, its line end included.
inline constexpr size_t kTypeListLineLimit = 4096;

// Reads the type names of type.lst from `file` (nullptr when the caller's
// open failed, which gives an empty list) and calls `on_name` with each one
// as soon as it has been read, in file order. A line ends with "\n" or
// "\r\n", which is removed; a last line without a line end is a name too.
// The list ends silently at the end of the file, at a read error, and at the
// first line longer than kTypeListLineLimit bytes with its line end (4095
// bytes for a last line without one). Never fails; the caller closes the file.
void ReadTypeList(base::ByteSource* file,
                  const std::function<void(const std::string&)>& on_name);

// The whole list at once; for callers that need no streaming.
std::vector<std::string> ReadTypeListNames(base::ByteSource* file);

// The words for a type that the type list does not name: "type <type> is
// not in type.lst", the type quoted by QuoteForMessage.
std::string NotInTypeListText(std::string_view type);

}  // namespace catalog

#endif  // CATALOG_TYPE_LIST_H_

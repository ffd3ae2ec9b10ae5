#ifndef BASE_STR_CAT_H_
#define BASE_STR_CAT_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

// The pieces one after another, in one string sized once. Messages and keys
// built from several parts use it instead of a chain of std::string
// operator+: GCC 12 at -O2 reports a bogus -Wrestrict in the inlined copy
// of `"literal" + std::string` (GCC bug 105329).
inline std::string StrCat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace base

#endif  // BASE_STR_CAT_H_

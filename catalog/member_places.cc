#include "catalog/member_places.h"

#include <cstring>

namespace catalog {

json::TextPosition PlaceCounter::PositionAt(size_t offset) {
  const char* begin = text_.data();
  const char* p = begin + counted_;
  const char* end = begin + offset;
  while (p < end) {
    const void* line_end = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (line_end == nullptr) break;
    p = static_cast<const char*>(line_end) + 1;
    ++line_;
    line_start_ = static_cast<size_t>(p - begin);
  }
  counted_ = offset;
  return json::TextPosition{line_, offset - line_start_ + 1};
}

}  // namespace catalog

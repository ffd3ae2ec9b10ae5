#include "catalog/member_places.h"

#include "catalog/json_scan.h"

namespace catalog {

std::vector<MemberPlace> TopLevelMemberPlaces(std::string_view text) {
  std::vector<MemberPlace> places;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* line_start = begin;
  size_t line = 1;
  int depth = 0;
  // In a valid text the next string at depth 1 after "{" or "," is a name.
  bool name_next = false;
  for (const char* p = begin; p < end;) {
    char c = *p;
    if (c == '"') {
      const char* body = p + 1;
      const char* special = ScanRun(body, end);
      std::string name;
      StringOut out = {&name};
      const char* close = DecodeString(body, special, end, &out);
      if (close == nullptr) break;
      if (depth == 1 && name_next) {
        places.push_back(MemberPlace{
            std::move(name),
            TextPosition{line, static_cast<size_t>(p - line_start) + 1}});
        name_next = false;
      }
      // A valid string holds no raw line end, so lines are counted outside.
      p = close + 1;
      continue;
    }
    if (c == '\n') {
      ++line;
      line_start = p + 1;
    } else if (c == '{' || c == '[') {
      ++depth;
      name_next = depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      name_next = true;
    }
    ++p;
  }
  return places;
}

}  // namespace catalog

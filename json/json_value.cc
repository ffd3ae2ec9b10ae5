/*
 * Looks up an object member by binary search, so the members must already stand in ascending byte
 * order.
 */
#include "json/json_value.h"

#include <algorithm>

namespace json {

const JsonValue* FindMember(const JsonObject& object, std::string_view name) {
  auto it = std::lower_bound(
      object.begin(), object.end(), name,
      [](const JsonMember& m, std::string_view n) { return m.first < n; });
  if (it == object.end() || it->first != name) return nullptr;
  return &it->second;
}

}  // namespace json

#ifndef JSON_JSON_VALUE_H_
#define JSON_JSON_VALUE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

struct JsonValue;

using JsonArray = std::vector<JsonValue>;
using JsonMember = std::pair<std::string, JsonValue>;
// An object's members in ascending byte order of their names (compared as
// unsigned bytes, a prefix first), each name once. A sorted vector keeps a
// decoded catalogue compact: it is the bulk of a run's memory.
using JsonObject = std::vector<JsonMember>;

// One JSON value in memory. Strings are byte strings (UTF-8 after decoding).
struct JsonValue {
  using Variant = std::variant<std::nullptr_t, bool, double, std::string,
                               JsonArray, JsonObject>;

  JsonValue() : value(nullptr) {}
  JsonValue(std::nullptr_t) : value(nullptr) {}
  JsonValue(bool b) : value(b) {}
  JsonValue(double d) : value(d) {}
  JsonValue(std::string s) : value(std::move(s)) {}
  JsonValue(const char* s) : value(std::string(s)) {}
  JsonValue(JsonArray a) : value(std::move(a)) {}
  JsonValue(JsonObject o) : value(std::move(o)) {}

  // Whether the value is JSON's null.
  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
  // Each returns the held alternative, or nullptr when the value is another
  // kind.
  const bool* AsBool() const { return std::get_if<bool>(&value); }
  const double* AsNumber() const { return std::get_if<double>(&value); }
  const std::string* AsString() const {
    return std::get_if<std::string>(&value);
  }
  const JsonArray* AsArray() const { return std::get_if<JsonArray>(&value); }
  const JsonObject* AsObject() const { return std::get_if<JsonObject>(&value); }
  JsonObject* AsObject() { return std::get_if<JsonObject>(&value); }

  friend bool operator==(const JsonValue& a, const JsonValue& b) {
    return a.value == b.value;
  }

  Variant value;
};

// Returns the member named `name` of a sorted object, or nullptr.
const JsonValue* FindMember(const JsonObject& object, std::string_view name);

}  // namespace json

#endif  // JSON_JSON_VALUE_H_

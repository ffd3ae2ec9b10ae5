#ifndef JSON_JSON_WRITER_H_
#define JSON_JSON_WRITER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace json {

// The writer's layout: each member and element on a line of its own, after
// a line end and one blank per level of nesting (LineBreak), the closing
// bracket of a non-empty array or object on a line of its own indented as
// its opening line; a comma after each member or element that another
// follows; a member's name followed by kNameSeparator.
inline constexpr std::string_view kNameSeparator = ": ";

// The deepest indentation that LineBreak gives, beyond the nesting of any
// catalogue.
inline constexpr size_t kMaxLineBreakDepth = 1024;

namespace json_writer_internal {
// A comma, a line end and kMaxLineBreakDepth blanks: each line break is a
// view of it.
inline constexpr auto kLineBreaks = [] {
  std::array<char, kMaxLineBreakDepth + 2> breaks{};
  breaks[0] = ',';
  breaks[1] = '\n';
  for (size_t i = 2; i < breaks.size(); ++i) breaks[i] = ' ';
  return breaks;
}();
}  // namespace json_writer_internal

// The bytes that the writer puts before a member or element at `depth`, or
// before a closing bracket whose line is indented `depth` blanks: a line end
// and `depth` blanks, after the comma that ends the member or element before
// when `after_comma`. `depth` is at most kMaxLineBreakDepth.
constexpr std::string_view LineBreak(size_t depth, bool after_comma = false) {
  return std::string_view(
      json_writer_internal::kLineBreaks.data() + (after_comma ? 0 : 1),
      depth + (after_comma ? 2 : 1));
}

// Appends `s` as a JSON string of the catalogue format: "\"" and "\\" after a
// backslash; \n, \r and \t; every other byte below 0x20 and the characters
// <, > and & as \u00XX (lowercase hex); U+2028 and U+2029 as \u2028 and
// \u2029; each byte that is not part of a valid UTF-8 sequence as \ufffd;
// everything else unchanged.
void AppendJsonString(std::string* out, std::string_view s);

// Appends the start of a member: `name` as AppendJsonString writes it, then
// kNameSeparator.
inline void AppendJsonName(std::string* out, std::string_view name) {
  AppendJsonString(out, name);
  out->append(kNameSeparator);
}

// Returns the first byte in [p, end) that AppendJsonString does not copy as
// it stands: one that it escapes or replaces, or the first byte of a
// character that it escapes; `end` when it copies them all.
const unsigned char* SkipWrittenAsIs(const unsigned char* p,
                                     const unsigned char* end);

// Appends `number` in the shortest form that reads back as the same double:
// plain notation for 0 and for 1e-6 <= |x| < 1e21 (1, 2.5, 0.000001), else
// d[.ddd]e+N or d[.ddd]e-N (1e+21, 1.5e-7); negative zero as -0. A value that
// is not finite, which no JSON text yields, is written null.
void AppendJsonNumber(std::string* out, double number);

// Appends `value` in the writer's layout, its first line already begun on a
// line indented by `depth` blanks; objects with their members in member
// order (SortKeepingLast: a repeated name written once, its last member);
// "{}" and "[]" for empty ones; no line end after the last byte.
void AppendJsonValue(std::string* out, const JsonValue& value, int depth);

// Appends a line end and `depth` blanks (LineBreak, at any depth).
void AppendLineBreak(std::string* out, int depth);

}  // namespace json

#endif  // JSON_JSON_WRITER_H_

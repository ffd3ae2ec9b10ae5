#ifndef JSON_JSON_READER_H_
#define JSON_JSON_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_scanner.h"
#include "json/json_value.h"

namespace json {

// Reads `text` as one JSON text (RFC 8259): optional white space (blank, tab,
// CR, LF), one value, optional white space, nothing else. On success returns
// kNone and sets `*value`; otherwise leaves `*value` alone and, when `place`
// is not null, sets `*place` to where and why the text stops being valid.
// Arrays and objects may nest at most `max_depth` levels (the outermost is
// level 1), which bounds the stack that reading and freeing a value take.
//
// Objects are stored sorted by name (unsigned bytes), and of a repeated name
// only the last member is kept, at every level. In strings every byte that is
// not part of a valid UTF-8 sequence becomes U+FFFD, one byte at a time (so
// overlong forms, encoded surrogates, code points beyond U+10FFFF and cut
// sequences give one U+FFFD per byte), and so does an escaped surrogate that
// is not part of a valid pair. A number beyond double range becomes null; one
// too small for it becomes the nearest double (a subnormal or a signed zero).
// Linear in the size of the text.
JsonError ReadJson(std::string_view text, int max_depth, JsonValue* value,
                   JsonErrorPlace* place = nullptr);

// Takes the members of a top-level object one at a time (ReadJsonMembers).
class JsonMemberVisitor {
 public:
  virtual ~JsonMemberVisitor() = default;
  // The member `name` (decoded) with its value as ReadJson stores it; the
  // visitor may move from `*value`, which is freed after the call.
  virtual void Member(std::string_view name, JsonValue* value) = 0;
};

// Reads `text` as ReadJson does and returns what it returns, but when the
// top-level value is an object hands `*visitor` each of its members in text
// order as soon as it is read, a repeated name each time, instead of
// building the object; a value of another kind is handed nothing. Sets
// `*object` to whether the value is (for an invalid text: began as) an
// object. Members come only while the text is valid so
// far: for a text that turns out invalid the visitor may have been given
// some. Takes the memory of one member at a time.
JsonError ReadJsonMembers(std::string_view text, int max_depth,
                          JsonMemberVisitor* visitor, bool* object);

// Tells what ReadJson would return for `text` and `max_depth`, and sets
// `*place` (when not null) as ReadJson would, building no value: it takes no
// memory beyond the stack of the nesting. Linear in the size of the text.
JsonError CheckJson(std::string_view text, int max_depth,
                    JsonErrorPlace* place = nullptr);

// The words for `fault`, lower case, e.g. "expected \":\" after a member
// name" or, for kTooDeep, "nested deeper than <max_depth> levels". Empty for
// kNone.
std::string JsonFaultText(JsonFault fault, int max_depth);

// A place in a text: line and column from 1, the column counted in bytes.
// Only LF ends a line, so a CR before it is the last byte of its line.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};

// The position of the byte at `offset` in `text` (at most text.size(), which
// is just past the last byte).
TextPosition PositionOf(std::string_view text, size_t offset);

// True when `text` holds only white space (blank, tab, CR, LF), or nothing.
bool IsJsonWhiteSpace(std::string_view text);

}  // namespace json

#endif  // JSON_JSON_READER_H_

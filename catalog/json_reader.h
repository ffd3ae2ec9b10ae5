#ifndef CATALOG_JSON_READER_H_
#define CATALOG_JSON_READER_H_

#include <string_view>

#include "catalog/json_value.h"

namespace catalog {

// Why a text was not read as a JSON value.
enum class JsonError {
  kNone,     // read
  kInvalid,  // not one JSON text by RFC 8259
  kTooDeep,  // arrays and objects nested deeper than the limit
};

// Reads `text` as one JSON text (RFC 8259): optional white space (blank, tab,
// CR, LF), one value, optional white space, nothing else. On success returns
// kNone and sets `*value`; otherwise leaves `*value` alone. Arrays and objects
// may nest at most `max_depth` levels (the outermost is level 1), which bounds
// the stack that reading and freeing a value take.
//
// Objects are stored sorted by name (unsigned bytes), and of a repeated name
// only the last member is kept, at every level. In strings every byte that is
// not part of a valid UTF-8 sequence becomes U+FFFD, one byte at a time (so
// overlong forms, encoded surrogates, code points beyond U+10FFFF and cut
// sequences give one U+FFFD per byte), and so does an escaped surrogate that
// is not part of a valid pair. A number beyond double range becomes null; one
// too small for it becomes the nearest double (a subnormal or a signed zero).
// Linear in the size of the text.
JsonError ReadJson(std::string_view text, int max_depth, JsonValue* value);

// True when `text` holds only white space (blank, tab, CR, LF), or nothing.
bool IsJsonWhiteSpace(std::string_view text);

}  // namespace catalog

#endif  // CATALOG_JSON_READER_H_

#ifndef CATALOG_JSON_WRITER_H_
#define CATALOG_JSON_WRITER_H_

#include <string>
#include <string_view>

#include "catalog/json_value.h"

namespace catalog {

// Appends `s` as a JSON string of the catalogue format: "\"" and "\\" after a
// backslash; \n, \r and \t; every other byte below 0x20 and the characters
// <, > and & as \u00XX (lowercase hex); U+2028 and U+2029 as \u2028 and
// \u2029; each byte that is not part of a valid UTF-8 sequence as \ufffd;
// everything else unchanged.
void AppendJsonString(std::string* out, std::string_view s);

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

// Appends `value` in the catalogue layout, its first line already begun on a
// line indented by `depth` blanks: members and elements one per line, one
// blank deeper per level; objects with their members in byte order of their
// names (a repeated name written once, its last member); "{}" and "[]" for
// empty ones; no line end after the last byte.
void AppendJsonValue(std::string* out, const JsonValue& value, int depth);

// Appends a line end and `depth` blanks.
void AppendLineBreak(std::string* out, int depth);

}  // namespace catalog

#endif  // CATALOG_JSON_WRITER_H_

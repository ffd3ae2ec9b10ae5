/*
 * Turns a JsonValue into indented JSON text, appended to the caller's string. AppendJsonValue
 * picks a writer by the kind of value; arrays and objects come back to it for what they hold, one
 * level deeper, so nesting is recursion and `depth` sets the indentation. Members go out in
 * ascending order of name, the last of a repeated name winning. Strings are copied in runs with
 * escapes in between, and numbers are laid out from their shortest digits.
 */
#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "json/byte_scan.h"
#include "json/sorted_members.h"

namespace json {
namespace {

std::string_view NameOf(const JsonMember* member) { return member->first; }

// For an object built out of order, the members as the reader would store
// them (SortKeepingLast). Empty for an object in member order.
[[gnu::noinline]] std::vector<const JsonMember*> WriteOrder(
    const JsonObject& object) {
  std::vector<const JsonMember*> order;
  if (NamesAscending(object.begin(), object.end(),
                     [](const JsonMember& m) { return NameOf(&m); })) {
    return order;
  }
  // Pointers into `object`, which must stay unchanged while they are in use. Members named b, a, b
  // come out as a and the second b.
  order.reserve(object.size());
  for (const JsonMember& member : object) order.push_back(&member);
  order.erase(SortKeepingLast(order.begin(), order.end(), NameOf), order.end());
  return order;
}

// The recursive writers are kept out of line and lean, so that a level of
// nesting takes little stack.
[[gnu::noinline]] void AppendMember(std::string* out, const JsonMember& member,
                                    int depth, bool first) {
  if (!first) out->push_back(',');
  AppendLineBreak(out, depth);
  AppendJsonName(out, member.first);
  // The value gets the member's own level, so that a nested closing bracket lines up under the
  // name.
  AppendJsonValue(out, member.second, depth);
}

[[gnu::noinline]] void AppendObject(std::string* out, const JsonObject& object,
                                    int depth) {
  if (object.empty()) {
    out->append("{}");
    return;
  }
  out->push_back('{');
  std::vector<const JsonMember*> order = WriteOrder(object);
  // A non-empty object leaves at least one pointer when it is sorted, so an empty list can only
  // mean that it is in order already.
  if (order.empty()) {
    for (size_t i = 0; i < object.size(); ++i) {
      AppendMember(out, object[i], depth + 1, i == 0);
    }
  } else {
    for (size_t i = 0; i < order.size(); ++i) {
      AppendMember(out, *order[i], depth + 1, i == 0);
    }
  }
  AppendLineBreak(out, depth);
  out->push_back('}');
}

[[gnu::noinline]] void AppendArray(std::string* out, const JsonArray& array,
                                   int depth) {
  if (array.empty()) {
    out->append("[]");
    return;
  }
  out->push_back('[');
  for (size_t i = 0; i < array.size(); ++i) {
    if (i > 0) out->push_back(',');
    AppendLineBreak(out, depth + 1);
    AppendJsonValue(out, array[i], depth + 1);
  }
  AppendLineBreak(out, depth);
  out->push_back(']');
}

// SkipPlainAscii<true>, with the fewer than sixteen bytes after the last
// whole block, which most strings of a catalogue end in, checked in one step
// from overlapping loads within the range rather than byte by byte.
const unsigned char* SkipPlainAsciiToEnd(const unsigned char* p,
                                         const unsigned char* end) {
#if defined(__SSE2__)
  // With 37 bytes, rest is 5 and the whole blocks end at 32. The last load covers bytes 21 to 36;
  // the shift by 11 drops those already checked, so bit 0 stands for byte 32.
  auto size = static_cast<size_t>(end - p);
  size_t rest = size & 15;
  if (size >= 16) {
    const unsigned char* stop = SkipPlainAscii<true>(p, end - rest);
    if (stop != end - rest || rest == 0) return stop;
    // The last sixteen bytes, of which those before the rest are plain.
    unsigned mask = SpecialMask<true>(_mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(end - 16))) >>
                    (16 - rest);
    return mask != 0 ? stop + __builtin_ctz(mask) : end;
  }
  if (size >= 4) {
    // The first and the last half (or quarter) of a block, overlapping.
    size_t half = size >= 8 ? 8 : 4;
    // For 6 bytes, `first` holds bytes 0 to 3 and `last` bytes 2 to 5, side by side in the low
    // eight lanes. The lanes above are zero filler, whose mask bits are cut off below.
    uint64_t first = 0;
    uint64_t last = 0;
    std::memcpy(&first, p, half);
    std::memcpy(&last, end - half, half);
    __m128i v =
        half == 8 ? _mm_set_epi64x(static_cast<int64_t>(last),
                                   static_cast<int64_t>(first))
                  : _mm_set_epi64x(0, static_cast<int64_t>(first | last << 32));
    unsigned mask = SpecialMask<true>(v);
    unsigned low = mask & ((1u << half) - 1);
    if (low != 0) return p + __builtin_ctz(low);
    // The first half is plain here, so a hit lies past the overlap: with 6 bytes and a special one
    // at 4, bit 2 gives end - 4 + 2, which is byte 4.
    unsigned high = (mask >> half) & ((1u << half) - 1);
    return high != 0 ? end - half + __builtin_ctz(high) : end;
  }
#endif
  return SkipPlainAscii<true>(p, end);
}

}  // namespace

// `depth` must not be negative: as a size_t it would be a huge count of blanks.
void AppendLineBreak(std::string* out, int depth) {
  // Indentation beyond the prepared one, which no decoded catalogue
  // reaches, is built blank by blank.
  size_t blanks = static_cast<size_t>(depth);
  if (blanks <= kMaxLineBreakDepth) {
    out->append(LineBreak(blanks));
  } else {
    out->push_back('\n');
    out->append(blanks, ' ');
  }
}

const unsigned char* SkipWrittenAsIs(const unsigned char* p,
                                     const unsigned char* end) {
  while (p < end) {
    p = SkipPlainAsciiToEnd(p, end);
    // A stop on an ASCII byte means that it needs an escape; anything from 0x80 up is first
    // checked as UTF-8.
    if (p == end || *p < 0x80) break;
    size_t n = base::Utf8SequenceLength(p, end);
    // U+2028 and U+2029 end lines in JavaScript: escaped.
    if (n == 0 || (n == 3 && p[0] == 0xE2 && p[1] == 0x80 &&
                   (p[2] == 0xA8 || p[2] == 0xA9))) {
      break;
    }
    p += n;
  }
  return p;
}

[[gnu::flatten]] void AppendJsonString(std::string* out, std::string_view s) {
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  out->push_back('"');
  while (p < end) {
    const unsigned char* run = p;
    p = SkipWrittenAsIs(p, end);
    out->append(reinterpret_cast<const char*>(run),
                static_cast<size_t>(p - run));
    if (p == end) break;
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
      ++p;
    } else if (c == '\n') {
      out->append("\\n");
      ++p;
    } else if (c == '\r') {
      out->append("\\r");
      ++p;
    } else if (c == '\t') {
      out->append("\\t");
      ++p;
    } else if (c < 0x80) {
      char escape[6] = {'\\',
                        'u',
                        '0',
                        '0',
                        base::kLowerHexDigits[c >> 4],
                        base::kLowerHexDigits[c & 0xF]};
      out->append(escape, 6);
      ++p;
    } else if (c == 0xE2 && end - p >= 3 &&
               base::Utf8SequenceLength(p, end) == 3) {
      // SkipWrittenAsIs stops at no other valid sequence that starts with E2, so the third byte is
      // enough to tell the two apart.
      out->append(p[2] == 0xA8 ? "\\u2028" : "\\u2029");
      p += 3;
    } else {
      // One replacement for each refused byte: a sequence cut short after E2 80 gives two.
      out->append("\\ufffd");
      ++p;
    }
  }
  out->push_back('"');
}

void AppendJsonNumber(std::string* out, double number) {
  if (!std::isfinite(number)) {
    out->append("null");
    return;
  }
  // Zero lies below the range of plain notation further down, so it would be written with an
  // exponent.
  if (number == 0) {
    out->append(std::signbit(number) ? "-0" : "0");
    return;
  }
  // The shortest digits that read back, as d.ddde±N.
  char buffer[64];
  // A double's shortest scientific form takes at most 24 characters, so it fits the buffer.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
                              std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  if (text[0] == '-') {
    out->push_back('-');
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  // -1234.5 arrives as -1.2345e+03: the sign is out already, digits becomes 12345, exponent 3 and
  // count 5.
  std::string digits;
  digits.push_back(text[0]);
  if (e > 1) digits.append(text.substr(2, e - 2));  // after the point
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  int count = static_cast<int>(digits.size());
  double magnitude = std::fabs(number);
  // The bounds at which JavaScript, too, changes to exponent notation.
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    if (exponent < 0) {
      out->append("0.");
      // 0.00012 has digits 12 and exponent -4, so three zeros follow the point.
      out->append(static_cast<size_t>(-exponent - 1), '0');
      out->append(digits);
    } else if (exponent >= count - 1) {
      out->append(digits);
      // 1200 has digits 12 and exponent 3: two zeros are added.
      out->append(static_cast<size_t>(exponent - (count - 1)), '0');
    } else {
      // 1234.5 splits its digits after the fourth.
      out->append(digits, 0, static_cast<size_t>(exponent + 1));
      out->push_back('.');
      out->append(digits, static_cast<size_t>(exponent + 1));
    }
    return;
  }
  out->push_back(digits[0]);
  if (count > 1) {
    out->push_back('.');
    out->append(digits, 1);
  }
  out->push_back('e');
  out->push_back(exponent < 0 ? '-' : '+');
  // The exponent has been through an int, which drops its leading zero: 1e-07 goes out as 1e-7.
  out->append(std::to_string(exponent < 0 ? -exponent : exponent));
}

void AppendJsonValue(std::string* out, const JsonValue& value, int depth) {
  struct Appender {
    std::string* out;
    int depth;
    void operator()(std::nullptr_t) const { out->append("null"); }
    void operator()(bool b) const { out->append(b ? "true" : "false"); }
    void operator()(double number) const { AppendJsonNumber(out, number); }
    void operator()(const std::string& text) const {
      AppendJsonString(out, text);
    }
    void operator()(const JsonArray& array) const {
      AppendArray(out, array, depth);
    }
    void operator()(const JsonObject& object) const {
      AppendObject(out, object, depth);
    }
  };
  std::visit(Appender{out, depth}, value.value);
}

}  // namespace json

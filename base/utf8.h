#ifndef BASE_UTF8_H_
#define BASE_UTF8_H_

#include <cstddef>

namespace base {

// The length (2 to 4) of the valid UTF-8 sequence that starts at `p`, a byte
// of 0x80 or above, or 0 when that byte starts no valid sequence before `end`:
// a continuation byte, an overlong form, an encoded surrogate, a code point
// beyond U+10FFFF or a sequence cut short.
inline size_t Utf8SequenceLength(const unsigned char* p,
                                 const unsigned char* end) {
  unsigned char c = p[0];
  size_t avail = static_cast<size_t>(end - p);
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    return avail >= 2 && cont(p[1]) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 3 || !cont(p[2])) return 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 4 || !cont(p[2]) || !cont(p[3])) return 0;
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 4 : 0;
  }
  return 0;
}

// U+FFFD, the replacement character, in UTF-8.
inline constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

}  // namespace base

#endif  // BASE_UTF8_H_

#ifndef JSON_JSON_SCAN_H_
#define JSON_JSON_SCAN_H_

// Pieces of reading JSON text (RFC 8259): white space, strings and their
// decoding, numbers. The scanner (json_scanner.h) is made of them, and its
// sinks decode strings with them, so that every reader of JSON here takes
// the same text and decodes its strings to the same bytes. The in-place
// catalogue view (catalog/catalogue_view.h) scans with them directly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "json/byte_scan.h"

namespace json {

// True for the four bytes of JSON white space: blank, tab, CR and LF.
inline bool IsJsonSpace(char c) {
  // One test of a bit mask in place of four comparisons: white space comes
  // between all the tokens of a catalogue.
  constexpr uint64_t kSpaces =
      1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r';
  auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && (kSpaces >> byte & 1) != 0;
}

// Returns the first byte from `p` that is not JSON white space, or `end`.
inline const char* SkipJsonSpace(const char* p, const char* end) {
  while (p < end && IsJsonSpace(*p)) ++p;
  return p;
}

// Skips the bytes from `p` that a string keeps unchanged: plain ASCII and
// valid UTF-8 sequences. Returns the first byte that needs a look (a
// quotation mark, a backslash, a control byte or a byte that starts no valid
// UTF-8 sequence), or `end`.
inline const char* ScanRun(const char* p, const char* end) {
  auto* u = reinterpret_cast<const unsigned char*>(p);
  auto* e = reinterpret_cast<const unsigned char*>(end);
  while (u < e) {
    u = SkipPlainAscii<false>(u, e);
    if (u == e || *u < 0x80) break;
    size_t n = base::Utf8SequenceLength(u, e);
    if (n == 0) break;
    u += n;
  }
  return reinterpret_cast<const char*>(u);
}

// Pieces of DecodeEscape.
namespace internal {

using base::kHexValues;

// The four hex digits at `p` (at least four bytes readable), or -1.
inline int Hex4(const char* p) {
  // A table and no branch per digit: catalogues escape every "&" of their
  // badge links as \u0026.
  auto digit = [&](int i) {
    return static_cast<int>(
        base::kHexValues.values[static_cast<unsigned char>(p[i])]);
  };
  int d0 = digit(0), d1 = digit(1), d2 = digit(2), d3 = digit(3);
  if ((d0 | d1 | d2 | d3) < 0) return -1;
  return d0 << 12 | d1 << 8 | d2 << 4 | d3;
}

// The character that the one-letter escape `\\c` stands for, or 0 when `c`
// makes no such escape.
inline char SimpleEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// Writes `code` in UTF-8 to `out` (room for four bytes); returns the length.
inline size_t EncodeUtf8(unsigned code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

}  // namespace internal

// Decodes the escape at `p`, a backslash inside a string, into `out` (room
// for four bytes); sets `*size` to the number of bytes written, at most as
// many as the escape takes in the text. `end` bounds the escape: the end of
// the text, or of the string's body when that is known. An escaped surrogate
// that is not part of a valid pair becomes U+FFFD. Returns the byte after
// the escape, or nullptr when it is not a valid escape.
inline const char* DecodeEscape(const char* p, const char* end, char* out,
                                size_t* size) {
  // A valid escape holds no quotation mark, so the end of a string's body
  // bounds it as well as the end of the text does.
  if (end - p < 2) return nullptr;
  char c = p[1];
  p += 2;
  char simple = internal::SimpleEscape(c);
  if (simple != 0) {
    out[0] = simple;
    *size = 1;
    return p;
  }
  if (c != 'u' || end - p < 4) return nullptr;
  int code = internal::Hex4(p);
  if (code < 0) return nullptr;
  p += 4;
  if (code >= 0xD800 && code <= 0xDBFF) {
    int low = -1;
    if (end - p >= 6 && p[0] == '\\' && p[1] == 'u')
      low = internal::Hex4(p + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      *size = internal::EncodeUtf8(
          0x10000 + ((static_cast<unsigned>(code) - 0xD800) << 10) +
              (static_cast<unsigned>(low) - 0xDC00),
          out);
      return p + 6;
    }
    // An unpaired high surrogate; what follows is read on its own.
    code = 0xFFFD;
  } else if (code >= 0xDC00 && code <= 0xDFFF) {
    code = 0xFFFD;
  }
  *size = internal::EncodeUtf8(static_cast<unsigned>(code), out);
  return p;
}

// Decodes the string whose body starts at `body`, up to its closing
// quotation mark, of which [body, special) is plain (bytes that ScanRun
// steps over). Escapes are undone and each byte that is not part of a valid
// UTF-8 sequence becomes U+FFFD. The result goes to `*out` in pieces, in
// order: append(const char* bytes, size_t size) takes a run of the body that
// stays as it is, and put(const char* raw, size_t raw_size, const char*
// bytes, size_t size) the decoded bytes (at most four) of one escape or
// invalid byte, which takes [raw, raw + raw_size) in the body. Each piece is
// read before `*out` gets it, so `*out` may write over the body it has read.
// Returns the closing quotation mark, or nullptr when there is none before
// `end`, the end of the text, or the body holds a raw control byte (below
// 0x20) or an invalid escape; `*out` then has got a part.
template <typename Out>
const char* DecodeString(const char* body, const char* special, const char* end,
                         Out* out) {
  out->append(body, static_cast<size_t>(special - body));
  const char* p = special;
  for (;;) {
    if (p == end) return nullptr;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c == '\\') {
      char bytes[4];
      size_t size;
      const char* escape = p;
      p = DecodeEscape(p, end, bytes, &size);
      if (p == nullptr) return nullptr;
      out->put(escape, static_cast<size_t>(p - escape), bytes, size);
    } else if (c < 0x20) {
      return nullptr;
    } else if (c >= 0x80 &&
               base::Utf8SequenceLength(
                   reinterpret_cast<const unsigned char*>(p),
                   reinterpret_cast<const unsigned char*>(end)) == 0) {
      out->put(p, 1, base::kReplacementUtf8, 3);
      ++p;
    } else {
      // The closing quotation mark stops the scan, so a run is scanned
      // sixteen bytes at a time up to its last byte.
      const char* run = p;
      p = ScanRun(p, end);
      out->append(run, static_cast<size_t>(p - run));
    }
  }
}

// What DecodeString gives, appended to a std::string.
struct StringOut {
  std::string* string;
  void append(const char* bytes, size_t size) { string->append(bytes, size); }
  void put(const char*, size_t, const char* bytes, size_t size) {
    string->append(bytes, size);
  }
};

// Scans the JSON number that starts at `p` (an optional minus, digits
// without a leading zero, an optional fraction, an optional exponent). Sets
// `*valid` and returns the byte after the number when it is whole; otherwise
// clears `*valid` and returns the first byte that breaks it (`p` itself when
// no number starts there), or `end` when the text ends inside it.
const char* ScanNumberUntil(const char* p, const char* end, bool* valid);

}  // namespace json

#endif  // JSON_JSON_SCAN_H_

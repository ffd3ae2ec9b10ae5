#ifndef JSON_BYTE_SCAN_H_
#define JSON_BYTE_SCAN_H_

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

#if defined(__SSE2__)
// The bytes of `v` that SkipPlainAscii<kHtml> stops at, one bit each, the
// first byte lowest.
template <bool kHtml>
inline unsigned SpecialMask(__m128i v) {
  // A signed comparison with 0x20 catches both the control bytes and the
  // bytes of 0x80 and above, which are negative.
  __m128i special =
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  if constexpr (kHtml) {
    special = _mm_or_si128(
        special,
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// Returns the first byte in [p, end) that a JSON string scanner must look
// at: a quotation mark, a backslash, a byte below 0x20 or at or above 0x80,
// and with `kHtml` also <, > and &; `end` when there is none. Plain ASCII
// runs, the bulk of a catalogue, are skipped sixteen bytes at a time.
template <bool kHtml>
inline const unsigned char* SkipPlainAscii(const unsigned char* p,
                                           const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    unsigned mask = SpecialMask<kHtml>(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    unsigned char c = *p;
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return p;
    if (kHtml && (c == '<' || c == '>' || c == '&')) return p;
  }
  return end;
}

// For a string whose body goes on at `p`, with at least sixteen bytes
// readable from there: the offset of the first of those sixteen that
// SkipPlainAscii<false> would stop at, or 16 when there is none. One load and
// no loop, for the short strings (member names, most values) that make up
// most of the strings of a catalogue.
inline unsigned FirstSpecialOf16(const unsigned char* p) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i special =
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
  return mask != 0 ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
#else
  return static_cast<unsigned>(SkipPlainAscii<false>(p, p + 16) - p);
#endif
}

}  // namespace json

#endif  // JSON_BYTE_SCAN_H_

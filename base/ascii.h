#ifndef BASE_ASCII_H_
#define BASE_ASCII_H_

// Byte-wise ASCII helpers shared by every library: hex digits, letter case
// and trimming. They never look at a locale, and bytes above 0x7F are never
// letters, digits or blanks.

#include <string>
#include <string_view>

namespace base {

// The value of each byte as a hex digit (either case), or -1.
inline constexpr auto kHexValues = [] {
  struct Table {
    signed char values[256];
  } table = {};
  for (int c = 0; c < 256; ++c) {
    table.values[c] =
        c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
        : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
        : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                               : -1;
  }
  return table;
}();

// The value of `c` as a hex digit, or -1.
inline int HexValue(char c) {
  return kHexValues.values[static_cast<unsigned char>(c)];
}

// The digits for writing a value in hex, indexed by the value 0 to 15.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Whether `c` is an ASCII digit, letter, or either. Unlike <cctype>, never
// more under another locale.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAsciiAlphanumeric(char c) {
  return IsAsciiDigit(c) || IsAsciiLetter(c);
}

// `c` with an upper-case ASCII letter made lower case; any other byte as it
// is.
constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with every upper-case ASCII letter made lower case.
inline std::string ToLowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToLowerAscii(c);
  return result;
}

// Whether `text` equals `lower` (which holds no upper-case letter) when its
// ASCII letters are taken in lower case.
constexpr bool EqualsLowerAscii(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ToLowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

// `text` without the bytes of `blanks` at its start and its end.
constexpr std::string_view TrimAscii(std::string_view text,
                                     std::string_view blanks) {
  size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace base

#endif  // BASE_ASCII_H_

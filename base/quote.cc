#include "base/quote.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace base {
namespace {

// Appends `value` with its unprintable characters escaped, and with `"`
// and `\` escaped too when `quoting`.
void AppendEscaped(std::string_view value, bool quoting, std::string* out) {
  auto hex_escape = [out](const char* prefix, unsigned c) {
    out->append(prefix);
    out->push_back(kLowerHexDigits[(c >> 4) & 0xF]);
    out->push_back(kLowerHexDigits[c & 0xF]);
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = bytes + value.size();
  for (size_t i = 0; i < value.size();) {
    unsigned char c = bytes[i];
    if (quoting && (c == '"' || c == '\\')) {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t unprintable = UnprintableLength(bytes + i, end);
    if (unprintable == 0) {
      size_t length = c < 0x80 ? 1 : Utf8SequenceLength(bytes + i, end);
      out->append(value.substr(i, length));
      i += length;
      continue;
    }
    i += unprintable;
    switch (unprintable == 1 ? c : 0) {
      case '\a':
        out->append("\\a");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      case '\v':
        out->append("\\v");
        break;
      default:
        if (unprintable == 1) {
          hex_escape("\\x", c);
        } else if (unprintable == 2) {
          hex_escape("\\u00", bytes[i - 1]);
        } else {
          // U+2028 or U+2029.
          out->append(bytes[i - 1] == 0xA8 ? "\\u2028" : "\\u2029");
        }
    }
  }
}

}  // namespace

size_t UnprintableLength(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  if (c < 0x20 || c == 0x7F) return 1;
  if (c < 0x80) return 0;
  size_t length = Utf8SequenceLength(p, end);
  if (length == 0) return 1;
  if (c == 0xC2 && p[1] < 0xA0) return 2;
  if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) return 3;
  return 0;
}

std::string QuoteForMessage(std::string_view value) {
  std::string out = "\"";
  AppendEscaped(value, true, &out);
  out.push_back('"');
  return out;
}

std::string EscapeUnprintable(std::string_view text) {
  std::string out;
  AppendEscaped(text, false, &out);
  return out;
}

namespace {

bool IsShellSafe(unsigned char c) {
  return IsAsciiAlphanumeric(static_cast<char>(c)) ||
         std::string_view("_@%+:,./-").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

}  // namespace

std::string QuoteForShell(std::string_view value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = bytes + value.size();
  bool safe = !value.empty();
  bool printable = true;
  for (size_t i = 0; i < value.size();) {
    unsigned char c = bytes[i];
    if (!IsShellSafe(c)) safe = false;
    size_t unprintable = UnprintableLength(bytes + i, end);
    if (unprintable != 0) {
      printable = false;
      i += unprintable;
    } else {
      i += c < 0x80 ? 1 : Utf8SequenceLength(bytes + i, end);
    }
  }
  if (safe) return std::string(value);
  std::string out;
  if (printable) {
    out = "'";
    for (char c : value) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += "'";
    return out;
  }
  out = "$'";
  for (size_t i = 0; i < value.size();) {
    unsigned char c = bytes[i];
    size_t unprintable = UnprintableLength(bytes + i, end);
    if (c >= 0x80 && unprintable == 0) {
      size_t length = Utf8SequenceLength(bytes + i, end);
      out.append(value.substr(i, length));
      i += length;
      continue;
    }
    // An unprintable character of several bytes goes as its bytes, each
    // escaped.
    size_t escaped = unprintable == 0 ? 1 : unprintable;
    for (size_t k = 0; k < escaped; ++k, ++i) {
      unsigned char b = bytes[i];
      switch (b) {
        case '\\':
          out += "\\\\";
          break;
        case '\'':
          out += "\\'";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (b < 0x20 || b >= 0x7F) {
            out += "\\x";
            out.push_back(kLowerHexDigits[b >> 4]);
            out.push_back(kLowerHexDigits[b & 0xF]);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
    }
  }
  out += "'";
  return out;
}

}  // namespace base

#include "base/quote.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace base {

std::string QuoteForMessage(std::string_view value) {
  std::string out = "\"";
  auto hex_escape = [&out](const char* prefix, unsigned c) {
    out.append(prefix);
    out.push_back(kLowerHexDigits[(c >> 4) & 0xF]);
    out.push_back(kLowerHexDigits[c & 0xF]);
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = bytes + value.size();
  for (size_t i = 0; i < value.size();) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      switch (c) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\a':
          out.append("\\a");
          break;
        case '\b':
          out.append("\\b");
          break;
        case '\f':
          out.append("\\f");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        case '\v':
          out.append("\\v");
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            hex_escape("\\x", c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    size_t length = Utf8SequenceLength(bytes + i, end);
    if (length == 0) {
      hex_escape("\\x", c);
      ++i;
    } else if (c == 0xC2 && bytes[i + 1] < 0xA0) {
      // U+0080 to U+009F, the C1 controls.
      hex_escape("\\u00", bytes[i + 1]);
      i += length;
    } else {
      out.append(value.substr(i, length));
      i += length;
    }
  }
  out.push_back('"');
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
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) printable = false;
      ++i;
      continue;
    }
    size_t length = Utf8SequenceLength(bytes + i, end);
    if (length == 0 || (c == 0xC2 && bytes[i + 1] < 0xA0)) printable = false;
    i += length == 0 ? 1 : length;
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
    size_t length = c < 0x80 ? 1 : Utf8SequenceLength(bytes + i, end);
    if (c >= 0x80 && length > 0 && !(c == 0xC2 && bytes[i + 1] < 0xA0)) {
      out.append(value.substr(i, length));
      i += length;
      continue;
    }
    // A C1 control goes as its two bytes, each escaped.
    size_t escaped = c == 0xC2 && length == 2 ? 2 : 1;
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

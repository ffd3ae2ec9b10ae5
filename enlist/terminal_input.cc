#include "enlist/terminal_input.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "base/ascii.h"

namespace enlist {
namespace {

// White space as a terminal user may type it, Unicode spaces included.
bool IsSpace(int32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

int DigitValue(int c) {
  int value = base::HexValue(static_cast<char>(c));
  return value < 0 ? 99 : value;
}

// Checks the underscores of `token` (digits and "_" only, prefix removed):
// each must stand between two digits, or first after a base prefix.
bool UnderscoresOk(std::string_view token, bool after_prefix) {
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '_') continue;
    bool digit_before = i > 0 ? token[i - 1] != '_' : after_prefix;
    bool digit_after = i + 1 < token.size() && token[i + 1] != '_';
    if (!digit_before || !digit_after) return false;
  }
  return true;
}

}  // namespace

TerminalInput::TerminalInput(base::ByteSource* source) : source_(source) {}

bool TerminalInput::Fill() {
  begin_ = end_ = 0;
  ssize_t n = source_->Read(buffer_, kBufferSize);
  if (n < 0) read_failed_ = true;
  if (n <= 0) return false;
  end_ = static_cast<size_t>(n);
  return true;
}

int TerminalInput::PeekByte() {
  // The end of input is not remembered: at a terminal the user may type on
  // after Ctrl-D, and the next prompt reads again.
  if (begin_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[begin_]);
}

std::string TerminalInput::ReadLine() {
  read_failed_ = false;
  std::string line;
  ended_ = PeekByte() < 0;
  while (PeekByte() >= 0) {
    const char* start = buffer_ + begin_;
    size_t available = end_ - begin_;
    const void* nl = std::memchr(start, '\n', available);
    size_t take =
        nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1
           : available;
    line.append(start, take);
    begin_ += take;
    if (nl) break;
    // An endless line would take all memory.
    if (line.size() > kMaxAnswerSize) {
      too_long_ = true;
      return std::string();
    }
  }
  if (read_failed_) ended_ = true;
  if (line.size() > kMaxAnswerSize + 1) {
    too_long_ = true;
    return std::string();
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

int32_t TerminalInput::TakeChar() {
  int lead = PeekByte();
  if (lead < 0) return -1;
  Advance();
  int length = lead < 0xC2   ? 1
               : lead < 0xE0 ? 2
               : lead < 0xF0 ? 3
               : lead < 0xF5 ? 4
                             : 1;
  if (length == 1) return lead;
  int32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    int next = PeekByte();
    if (next < 0 || (next & 0xC0) != 0x80) return 0xFFFD;
    Advance();
    code = (code << 6) | (next & 0x3F);
  }
  return code;
}

int64_t TerminalInput::ReadTypeNumber() {
  read_failed_ = false;
  int64_t number = ReadNumber();
  if (read_failed_) ended_ = true;
  return number;
}

int64_t TerminalInput::ReadNumber() {
  int32_t c = TakeChar();
  while (c >= 0 && IsSpace(c)) c = TakeChar();
  ended_ = c < 0;
  if (c < 0) return 0;

  // The number is gathered character by character; `c` always holds the
  // character taken but not yet used, which at the end is the one dropped.
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = TakeChar();
  }
  int base = 10;
  bool have_prefix = false;
  std::string digits;
  if (c == '0') {
    c = TakeChar();
    if (c == 'x' || c == 'X') {
      base = 16;
      have_prefix = true;
      c = TakeChar();
    } else if (c == 'b' || c == 'B') {
      base = 2;
      have_prefix = true;
      c = TakeChar();
    } else if (c == 'o' || c == 'O') {
      base = 8;
      have_prefix = true;
      c = TakeChar();
    } else {
      base = 8;
      digits.push_back('0');
    }
  }
  while (c >= 0 && (c == '_' || DigitValue(c) < base)) {
    if (digits.size() == kMaxAnswerSize) {
      too_long_ = true;
      return 0;
    }
    digits += static_cast<char>(c);
    c = TakeChar();
  }
  // `c` is now the dropped character (or the end of input). A "\r\n" line
  // end counts as one character, so that an answer of a number and its line
  // end leaves nothing behind whichever line end the input uses.
  if (c == '\r' && PeekByte() == '\n') Advance();

  // A lone "0" counts as a digit before "_" (as in "0_7").
  if (!UnderscoresOk(digits, have_prefix)) return 0;
  std::string clean;
  for (char d : digits) {
    if (d != '_') clean += d;
  }
  if (clean.empty()) return 0;
  // Accumulated as a magnitude so that the most negative value fits.
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(),
                                      magnitude, base);
  if (error != std::errc() || end != clean.data() + clean.size()) return 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMax + 1) return 0;
    return magnitude == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMax) return 0;
  return static_cast<int64_t>(magnitude);
}

}  // namespace enlist

#include "json/json_scanner.h"

#include <cstring>
#include <string_view>

namespace json::internal {
namespace {

// The first line of [begin, end) that an unresolved merge left, or nullptr.
// Such a line always breaks the text: outside a string a line may begin
// only with white space or a token, and no token begins with "<", "=" or
// ">"; a string cannot hold the line feed before it. So only a text found
// invalid is searched, and a valid one costs nothing.
const char* FindConflictMarker(const char* begin, const char* end) {
  for (const char* line = begin; line != end;) {
    const char* line_end = static_cast<const char*>(
        std::memchr(line, '\n', static_cast<size_t>(end - line)));
    std::string_view text(
        line, static_cast<size_t>((line_end ? line_end : end) - line));
    // A checkout with CR LF line ends keeps the CR before the LF.
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.starts_with("<<<<<<< ") || text.starts_with(">>>>>>> ") ||
        text == "=======") {
      return line;
    }
    if (line_end == nullptr) break;
    line = line_end + 1;
  }
  return nullptr;
}

}  // namespace

bool JsonScanState::Fail(JsonFault fault, const char* at) {
  if (fault_ != JsonFault::kNone) return false;
  // A text that ends too early is told as such, whatever was expected.
  if (at == end_ && fault != JsonFault::kUnterminatedString) {
    fault = JsonFault::kUnexpectedEnd;
  }
  // The mark stops the text at its first byte, which no value starts with.
  if (at == begin_ && end_ - begin_ >= 3 &&
      std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
    fault = JsonFault::kByteOrderMark;
  }
  fault_ = fault;
  fault_at_ = at;
  return false;
}

bool JsonScanState::FailLiteral(const char* word, size_t size) {
  const char* q = p_;
  for (size_t i = 0; i < size && q < end_ && *q == word[i]; ++i) ++q;
  return Fail(JsonFault::kInvalidLiteral, q);
}

// Walks the string as DecodeString does.
bool JsonScanState::FailString(const char* body) {
  const char* p = body;
  for (;;) {
    if (p == end_) return Fail(JsonFault::kUnterminatedString, p);
    auto c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      char bytes[4];
      size_t size;
      if (const char* next = DecodeEscape(p, end_, bytes, &size)) {
        p = next;
        continue;
      }
      const char* q = p + 1;
      if (q < end_ && *q == 'u') {
        ++q;
        while (q < end_ &&
               internal::kHexValues.values[static_cast<unsigned char>(*q)] >=
                   0) {
          ++q;
        }
      }
      if (q == end_) return Fail(JsonFault::kUnterminatedString, q);
      return Fail(JsonFault::kInvalidEscape, q);
    }
    if (c < 0x20) return Fail(JsonFault::kControlCharacter, p);
    // Not reached for a string that DecodeString refused; kept as the safe
    // answer all the same.
    if (c == '"') return Fail(JsonFault::kUnterminatedString, p);
    ++p;
  }
}

JsonError JsonScanState::Finish(bool scanned, JsonErrorPlace* place) const {
  if (scanned) return JsonError::kNone;
  JsonFault fault = fault_;
  const char* at = fault_at_;
  if (const char* marker = FindConflictMarker(begin_, end_)) {
    fault = JsonFault::kConflictMarker;
    at = marker;
  }
  if (place != nullptr) {
    place->fault = fault;
    place->offset = static_cast<size_t>(at - begin_);
  }
  return fault == JsonFault::kTooDeep ? JsonError::kTooDeep
                                      : JsonError::kInvalid;
}

}  // namespace json::internal

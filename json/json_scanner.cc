#include "json/json_scanner.h"

#include <cstring>

namespace json::internal {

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
  if (place != nullptr) {
    place->fault = fault_;
    place->offset = static_cast<size_t>(fault_at_ - begin_);
  }
  return fault_ == JsonFault::kTooDeep ? JsonError::kTooDeep
                                       : JsonError::kInvalid;
}

}  // namespace json::internal

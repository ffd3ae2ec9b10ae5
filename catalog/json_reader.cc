#include "catalog/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/json_scan.h"

namespace catalog {
namespace {

// Reads one JSON text; with kBuild it builds the value, without it only
// checks the text, by the same grammar.
template <bool kBuild>
class Reader {
 public:
  Reader(std::string_view text, int max_depth)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(max_depth) {}

  JsonError Read(JsonValue* value, JsonErrorPlace* place) {
    SkipSpace();
    JsonValue result;
    bool read = ReadValue(&result, 1);
    if (read) {
      SkipSpace();
      if (p_ != end_) read = Fail(JsonFault::kTrailingText, p_);
    }
    if (!read) {
      if (place != nullptr) {
        place->fault = fault_;
        place->offset = static_cast<size_t>(fault_at_ - begin_);
      }
      return fault_ == JsonFault::kTooDeep ? JsonError::kTooDeep
                                           : JsonError::kInvalid;
    }
    if constexpr (kBuild) *value = std::move(result);
    return JsonError::kNone;
  }

 private:
  void SkipSpace() { p_ = SkipJsonSpace(p_, end_); }

  // Notes the first fault, where the text stops being valid, and returns
  // false. A text that ends too early is told as such, whatever was expected.
  [[gnu::noinline, gnu::cold]] bool Fail(JsonFault fault, const char* at) {
    if (fault_ != JsonFault::kNone) return false;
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

  // For a literal that is not `word`: the first byte that differs.
  [[gnu::noinline, gnu::cold]] bool FailLiteral(const char* word, size_t size) {
    const char* q = p_;
    for (size_t i = 0; i < size && q < end_ && *q == word[i]; ++i) ++q;
    return Fail(JsonFault::kInvalidLiteral, q);
  }

  // For a string whose body starts at `body` and that was found invalid:
  // the first byte that makes it so. Walks the string as DecodeString does.
  [[gnu::noinline, gnu::cold]] bool FailString(const char* body) {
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

  bool Literal(const char* word, size_t size) {
    if (static_cast<size_t>(end_ - p_) < size ||
        std::memcmp(p_, word, size) != 0) {
      return FailLiteral(word, size);
    }
    p_ += size;
    return true;
  }

  // `depth` is the level an array or object starting here would have.
  bool ReadValue(JsonValue* out, int depth) {
    if (p_ == end_) return Fail(JsonFault::kExpectedValue, p_);
    switch (*p_) {
      case '{':
        return ReadObject(out, depth);
      case '[':
        return ReadArray(out, depth);
      case '"':
        return ReadStringValue(out);
      default:
        return ReadScalar(out);
    }
  }

  [[gnu::noinline]] bool ReadScalar(JsonValue* out) {
    switch (*p_) {
      case 't':
        if constexpr (kBuild) out->value = true;
        return Literal("true", 4);
      case 'f':
        if constexpr (kBuild) out->value = false;
        return Literal("false", 5);
      case 'n':
        if constexpr (kBuild) out->value = nullptr;
        return Literal("null", 4);
      default:
        return ReadNumber(out);
    }
  }

  [[gnu::noinline]] bool ReadObject(JsonValue* out, int depth) {
    if (depth > max_depth_) return Fail(JsonFault::kTooDeep, p_);
    ++p_;  // {
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      if constexpr (kBuild) out->value = JsonObject();
      return true;
    }
    // Members collect on one stack shared by all levels, so that each object
    // gets a vector of exactly its size.
    size_t base = members_.size();
    bool sorted = true;
    for (bool first = true;; first = false) {
      if (p_ == end_ || *p_ != '"') return FailName(first);
      // Checking keeps nothing: no member, and no value (null) below.
      JsonMember* member = nullptr;
      if constexpr (kBuild) member = &members_.emplace_back();
      if (!ReadString(kBuild ? &member->first : nullptr)) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return Fail(JsonFault::kExpectedColon, p_);
      ++p_;
      SkipSpace();
      if (kBuild && p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        // A nested container adds to members_ and may move `member`.
        JsonValue value;
        if (!ReadValue(&value, depth + 1)) return false;
        members_.back().second = std::move(value);
      } else if (!ReadValue(kBuild ? &member->second : nullptr, depth + 1)) {
        return false;
      }
      if constexpr (kBuild) {
        size_t count = members_.size() - base;
        if (sorted && count > 1 &&
            !(members_[members_.size() - 2].first < members_.back().first)) {
          sorted = false;
        }
      }
      bool more;
      if (!StepPastValue(&p_, end_, '}', &more)) {
        return Fail(JsonFault::kExpectedObjectComma, SkipJsonSpace(p_, end_));
      }
      if (!more) break;
    }
    if constexpr (kBuild) {
      out->value = sorted ? TakeMembers(base) : TakeMembersSorted(base);
    }
    return true;
  }

  bool FailName(bool first) {
    return Fail(
        first ? JsonFault::kExpectedName : JsonFault::kExpectedNameAfterComma,
        p_);
  }

  // Kept out of line, like every helper of the recursive readers, so that a
  // level of nesting takes little stack.
  [[gnu::noinline]] JsonObject TakeMembers(size_t base) {
    // A large object that holds the whole stack, a catalogue's top level,
    // takes the stack itself when little of it is spare: copying it would
    // touch as many fresh pages again.
    if (base == 0 && members_.size() >= kStealAt &&
        members_.capacity() - members_.size() <= members_.size() / 2) {
      return std::move(members_);
    }
    JsonObject object(std::make_move_iterator(members_.begin() + Offset(base)),
                      std::make_move_iterator(members_.end()));
    members_.erase(members_.begin() + Offset(base), members_.end());
    return object;
  }

  // The members from `base` on in byte order of their names, of equal names
  // only the last (a stable sort keeps them in text order).
  [[gnu::noinline]] JsonObject TakeMembersSorted(size_t base) {
    size_t count = members_.size() - base;
    auto less = [](const JsonMember& a, const JsonMember& b) {
      return a.first < b.first;
    };
    JsonObject object;
    if (count <= 16) {
      // Entry records are small and often out of order (Type, Data, Method):
      // sorting their indices moves each member once, with no buffer.
      unsigned char order[16];
      for (size_t i = 0; i < count; ++i) {
        size_t j = i;
        for (; j > 0 && less(members_[base + i], members_[base + order[j - 1]]);
             --j) {
          order[j] = order[j - 1];
        }
        order[j] = static_cast<unsigned char>(i);
      }
      object.reserve(count);
      for (size_t k = 0; k < count; ++k) {
        JsonMember& member = members_[base + order[k]];
        if (k + 1 < count &&
            member.first == members_[base + order[k + 1]].first) {
          continue;
        }
        object.push_back(std::move(member));
      }
      members_.erase(members_.begin() + Offset(base), members_.end());
      return object;
    }
    object = TakeMembers(base);
    std::stable_sort(object.begin(), object.end(), less);
    size_t kept = 0;
    for (size_t i = 0; i < object.size(); ++i) {
      if (i + 1 < object.size() && object[i].first == object[i + 1].first)
        continue;
      if (kept != i) object[kept] = std::move(object[i]);
      ++kept;
    }
    object.erase(object.begin() + Offset(kept), object.end());
    return object;
  }

  static std::ptrdiff_t Offset(size_t n) {
    return static_cast<std::ptrdiff_t>(n);
  }

  [[gnu::noinline]] bool ReadArray(JsonValue* out, int depth) {
    if (depth > max_depth_) return Fail(JsonFault::kTooDeep, p_);
    ++p_;  // [
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      if constexpr (kBuild) out->value = JsonArray();
      return true;
    }
    size_t base = elements_.size();
    for (;;) {
      if constexpr (!kBuild) {
        if (!ReadValue(nullptr, depth + 1)) return false;
      } else if (p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        // A nested container adds to elements_ and may move its slot.
        JsonValue value;
        if (!ReadValue(&value, depth + 1)) return false;
        elements_.push_back(std::move(value));
      } else if (!ReadValue(&elements_.emplace_back(), depth + 1)) {
        return false;
      }
      bool more;
      if (!StepPastValue(&p_, end_, ']', &more)) {
        return Fail(JsonFault::kExpectedArrayComma, SkipJsonSpace(p_, end_));
      }
      if (!more) break;
    }
    if constexpr (kBuild) out->value = TakeElements(base);
    return true;
  }

  [[gnu::noinline]] JsonArray TakeElements(size_t base) {
    JsonArray array(std::make_move_iterator(elements_.begin() + Offset(base)),
                    std::make_move_iterator(elements_.end()));
    elements_.erase(elements_.begin() + Offset(base), elements_.end());
    return array;
  }

  [[gnu::noinline]] bool ReadStringValue(JsonValue* out) {
    if constexpr (!kBuild) return ReadString(nullptr);
    out->value = std::string();
    return ReadString(std::get_if<std::string>(&out->value));
  }

  // At the opening quotation mark. Without kBuild `out` is null.
  [[gnu::noinline]] bool ReadString(std::string* out) {
    ++p_;
    const char* run = p_;
    p_ = ScanRun(p_, end_);
    if (p_ < end_ && *p_ == '"') {  // nothing to unescape: the common case
      if constexpr (kBuild) out->assign(run, p_);
      ++p_;
      return true;
    }
    if constexpr (!kBuild) return CheckStringRest(run);
    return ReadStringRest(run, out);
  }

  // What DecodeString gives, dropped.
  struct NoOut {
    void append(const char*, size_t) {}
    void put(const char*, size_t, const char*, size_t) {}
  };

  [[gnu::noinline]] bool CheckStringRest(const char* run) {
    NoOut out;
    const char* close = DecodeString(run, p_, end_, &out);
    if (close == nullptr) return FailString(run);
    p_ = close + 1;
    return true;
  }

  // At the first byte of the string at `run` that needs a look. Escapes only
  // shrink a string and invalid bytes are rare, so reserving the raw length
  // builds it without regrowth. It is then copied to a block of exactly its
  // size: a decoded catalogue is mostly such strings, and blocks with spare
  // room both cost memory and, as measured, make the freed heap be handed
  // back to the system and faulted in again on the next run.
  [[gnu::noinline]] bool ReadStringRest(const char* run, std::string* result) {
    const char* close = FindClosingQuote(p_, end_);
    if (close == end_) return FailString(run);
    std::string built;
    built.reserve(static_cast<size_t>(close - run));
    StringOut out = {&built};
    if (DecodeString(run, p_, end_, &out) == nullptr) return FailString(run);
    p_ = close + 1;
    *result = built;
    return true;
  }

  // The quotation mark that closes a string whose body goes on at `p`
  // (escapes stepped over), or `end`.
  static const char* FindClosingQuote(const char* p, const char* end) {
    auto* u = reinterpret_cast<const unsigned char*>(p);
    auto* e = reinterpret_cast<const unsigned char*>(end);
    for (;;) {
      u = SkipToQuoteOrBackslash(u, e);
      if (u == e || *u == '"') return reinterpret_cast<const char*>(u);
      if (e - u < 2) return end;
      u += 2;
    }
  }

  [[gnu::noinline]] bool ReadNumber(JsonValue* out) {
    const char* start = p_;
    bool valid;
    const char* stop = ScanNumberUntil(p_, end_, &valid);
    if (!valid) {
      return Fail(
          stop == start ? JsonFault::kExpectedValue : JsonFault::kInvalidNumber,
          stop);
    }
    p_ = stop;
    if constexpr (!kBuild) return true;
    bool negative = *start == '-';
    double number = 0;
    auto [ptr, ec] = std::from_chars(start, p_, number);
    if (ec == std::errc()) {
      out->value = number;
    } else if (Overflows(start + (negative ? 1 : 0), p_)) {
      out->value = nullptr;
    } else {
      // Too small for a subnormal: the nearest double is zero.
      out->value = negative ? -0.0 : 0.0;
    }
    return true;
  }

  // For a number out of double range (digits, optional fraction, optional
  // exponent, no sign): whether it is too large rather than too small.
  static bool Overflows(const char* p, const char* end) {
    long long integer_digits = 0;
    long long first_nonzero = -1;  // index among all mantissa digits
    long long position = 0;
    bool in_fraction = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        in_fraction = true;
        continue;
      }
      if (!in_fraction) ++integer_digits;
      if (first_nonzero < 0 && *p != '0') first_nonzero = position;
      ++position;
    }
    long long exponent = 0;
    bool exponent_negative = false;
    if (p < end) {
      ++p;  // e
      if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
      for (; p < end; ++p) {
        if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
      }
    }
    if (exponent_negative) exponent = -exponent;
    // The value lies in [10^m, 10^(m+1)) for this decimal magnitude m.
    long long magnitude = integer_digits - 1 - first_nonzero + exponent;
    return magnitude > 0;
  }

  static constexpr size_t kStealAt = 1024;

  const char* begin_;
  const char* p_;
  const char* end_;
  int max_depth_;
  JsonFault fault_ = JsonFault::kNone;
  const char* fault_at_ = nullptr;
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
};

}  // namespace

JsonError ReadJson(std::string_view text, int max_depth, JsonValue* value,
                   JsonErrorPlace* place) {
  return Reader<true>(text, max_depth).Read(value, place);
}

JsonError CheckJson(std::string_view text, int max_depth,
                    JsonErrorPlace* place) {
  return Reader<false>(text, max_depth).Read(nullptr, place);
}

std::string JsonFaultText(JsonFault fault, int max_depth) {
  switch (fault) {
    case JsonFault::kNone:
      return "";
    case JsonFault::kByteOrderMark:
      return "a byte-order mark is not allowed";
    case JsonFault::kUnexpectedEnd:
      return "unexpected end of the text";
    case JsonFault::kExpectedValue:
      return "expected a value";
    case JsonFault::kInvalidLiteral:
      return "invalid literal";
    case JsonFault::kInvalidNumber:
      return "invalid number";
    case JsonFault::kExpectedName:
      return "expected a member name";
    case JsonFault::kExpectedNameAfterComma:
      return "expected a member name after \",\"";
    case JsonFault::kExpectedColon:
      return "expected \":\" after a member name";
    case JsonFault::kExpectedObjectComma:
      return "expected \",\" or \"}\" after a member";
    case JsonFault::kExpectedArrayComma:
      return "expected \",\" or \"]\" after an element";
    case JsonFault::kUnterminatedString:
      return "unterminated string";
    case JsonFault::kInvalidEscape:
      return "invalid escape";
    case JsonFault::kControlCharacter:
      return "control character in a string";
    case JsonFault::kTooDeep:
      return "nested deeper than " + std::to_string(max_depth) + " levels";
    case JsonFault::kTrailingText:
      return "unexpected text after the top-level value";
  }
  return "";
}

TextPosition PositionOf(std::string_view text, size_t offset) {
  TextPosition position;
  std::string_view before = text.substr(0, offset);
  size_t line_start = 0;
  for (size_t i = before.find('\n'); i != std::string_view::npos;
       i = before.find('\n', i + 1)) {
    ++position.line;
    line_start = i + 1;
  }
  position.column = before.size() - line_start + 1;
  return position;
}

bool IsJsonWhiteSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsJsonSpace);
}

}  // namespace catalog

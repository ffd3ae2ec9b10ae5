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

class Reader {
 public:
  Reader(std::string_view text, int max_depth)
      : p_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(max_depth) {}

  JsonError Read(JsonValue* value) {
    SkipSpace();
    JsonValue result;
    if (!ReadValue(&result, 1)) {
      return too_deep_ ? JsonError::kTooDeep : JsonError::kInvalid;
    }
    SkipSpace();
    if (p_ != end_) return JsonError::kInvalid;
    *value = std::move(result);
    return JsonError::kNone;
  }

 private:
  void SkipSpace() { p_ = SkipJsonSpace(p_, end_); }

  bool Literal(const char* word, size_t size) {
    if (static_cast<size_t>(end_ - p_) < size ||
        std::memcmp(p_, word, size) != 0) {
      return false;
    }
    p_ += size;
    return true;
  }

  // `depth` is the level an array or object starting here would have.
  bool ReadValue(JsonValue* out, int depth) {
    if (p_ == end_) return false;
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
        out->value = true;
        return Literal("true", 4);
      case 'f':
        out->value = false;
        return Literal("false", 5);
      case 'n':
        out->value = nullptr;
        return Literal("null", 4);
      default:
        return ReadNumber(out);
    }
  }

  [[gnu::noinline]] bool ReadObject(JsonValue* out, int depth) {
    if (depth > max_depth_) {
      too_deep_ = true;
      return false;
    }
    ++p_;  // {
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out->value = JsonObject();
      return true;
    }
    // Members collect on one stack shared by all levels, so that each object
    // gets a vector of exactly its size.
    size_t base = members_.size();
    bool sorted = true;
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      JsonMember& member = members_.emplace_back();
      if (!ReadString(&member.first)) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      if (p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        // A nested container adds to members_ and may move `member`.
        JsonValue value;
        if (!ReadValue(&value, depth + 1)) return false;
        members_.back().second = std::move(value);
      } else if (!ReadValue(&member.second, depth + 1)) {
        return false;
      }
      size_t count = members_.size() - base;
      if (sorted && count > 1 &&
          !(members_[members_.size() - 2].first < members_.back().first)) {
        sorted = false;
      }
      bool more;
      if (!StepPastValue(&p_, end_, '}', &more)) return false;
      if (!more) break;
    }
    out->value = sorted ? TakeMembers(base) : TakeMembersSorted(base);
    return true;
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
    if (depth > max_depth_) {
      too_deep_ = true;
      return false;
    }
    ++p_;  // [
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out->value = JsonArray();
      return true;
    }
    size_t base = elements_.size();
    for (;;) {
      if (p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        // A nested container adds to elements_ and may move its slot.
        JsonValue value;
        if (!ReadValue(&value, depth + 1)) return false;
        elements_.push_back(std::move(value));
      } else if (!ReadValue(&elements_.emplace_back(), depth + 1)) {
        return false;
      }
      bool more;
      if (!StepPastValue(&p_, end_, ']', &more)) return false;
      if (!more) break;
    }
    out->value = TakeElements(base);
    return true;
  }

  [[gnu::noinline]] JsonArray TakeElements(size_t base) {
    JsonArray array(std::make_move_iterator(elements_.begin() + Offset(base)),
                    std::make_move_iterator(elements_.end()));
    elements_.erase(elements_.begin() + Offset(base), elements_.end());
    return array;
  }

  [[gnu::noinline]] bool ReadStringValue(JsonValue* out) {
    out->value = std::string();
    return ReadString(std::get_if<std::string>(&out->value));
  }

  // At the opening quotation mark.
  [[gnu::noinline]] bool ReadString(std::string* out) {
    ++p_;
    const char* run = p_;
    p_ = ScanRun(p_, end_);
    if (p_ < end_ && *p_ == '"') {  // nothing to unescape: the common case
      out->assign(run, p_);
      ++p_;
      return true;
    }
    return ReadStringRest(run, out);
  }

  // At the first byte of the string at `run` that needs a look. Escapes only
  // shrink a string and invalid bytes are rare, so reserving the raw length
  // builds it without regrowth. It is then copied to a block of exactly its
  // size: a decoded catalogue is mostly such strings, and blocks with spare
  // room both cost memory and, as measured, make the freed heap be handed
  // back to the system and faulted in again on the next run.
  [[gnu::noinline]] bool ReadStringRest(const char* run, std::string* result) {
    const char* close = FindClosingQuote(p_, end_);
    if (close == end_) return false;
    std::string built;
    built.reserve(static_cast<size_t>(close - run));
    StringOut out = {&built};
    if (DecodeString(run, p_, end_, &out) == nullptr) return false;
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
    const char* stop = ScanNumber(p_, end_);
    if (stop == nullptr) return false;
    p_ = stop;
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

  const char* p_;
  const char* end_;
  int max_depth_;
  bool too_deep_ = false;
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
};

}  // namespace

JsonError ReadJson(std::string_view text, int max_depth, JsonValue* value) {
  return Reader(text, max_depth).Read(value);
}

bool IsJsonWhiteSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsJsonSpace);
}

}  // namespace catalog

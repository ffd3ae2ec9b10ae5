#include "json/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>
#include <system_error>
#include <vector>

#include "json/json_scan.h"
#include "json/sorted_members.h"

namespace json {
namespace {

// The sink that builds the value of the text. Members and elements collect
// on one stack each, shared by all levels, so that each object and array
// gets a vector of exactly its size when it closes.
class TreeSink : public NullJsonSink {
 public:
  JsonValue& root() { return root_; }
  // Whether no array or object is open: the next value is the root.
  bool at_root() const { return frames_.empty(); }
  // The decoded form of the string just read.
  std::string_view Decoded(const JsonStringToken& string) const {
    return string.plain ? string.body() : std::string_view(decoded_);
  }

  void ObjectBegin(JsonToken, int) {
    frames_.push_back(Frame{members_.size(), true, true});
  }
  void ObjectEnd(JsonToken, int) {
    Frame frame = frames_.back();
    frames_.pop_back();
    // Taken before the slot is found: it takes the members off the stack.
    JsonObject object =
        frame.sorted ? TakeMembers(frame.base) : TakeMembersSorted(frame.base);
    Slot().value = std::move(object);
  }
  void ArrayBegin(JsonToken, int) {
    frames_.push_back(Frame{elements_.size(), false, true});
  }
  void ArrayEnd(JsonToken, int) {
    size_t base = frames_.back().base;
    frames_.pop_back();
    JsonArray array = TakeElements(base);
    Slot().value = std::move(array);
  }

  StringOut* NameDecoder(size_t) { return Decoder(); }
  StringOut* StringDecoder(size_t) { return Decoder(); }

  void Name(const JsonStringToken& name) {
    Frame& frame = frames_.back();
    JsonMember& member = members_.emplace_back();
    Assign(name, &member.first);
    if (frame.sorted && members_.size() - frame.base > 1 &&
        !(members_[members_.size() - 2].first < member.first)) {
      frame.sorted = false;
    }
  }
  void String(const JsonStringToken& value) {
    JsonValue& slot = Slot();
    slot.value = std::string();
    Assign(value, std::get_if<std::string>(&slot.value));
  }
  void Number(JsonToken number) { Slot().value = NumberValue(number.raw); }
  void Literal(JsonLiteral literal, JsonToken) {
    JsonValue& slot = Slot();
    switch (literal) {
      case JsonLiteral::kTrue:
        slot.value = true;
        break;
      case JsonLiteral::kFalse:
        slot.value = false;
        break;
      case JsonLiteral::kNull:
        slot.value = nullptr;
        break;
    }
  }

 private:
  struct Frame {
    size_t base;  // of its members or elements on their stack
    bool object;
    bool sorted;  // whether its names so far stand in ascending order
  };

  StringOut* Decoder() {
    decoded_.clear();
    return &decoder_;
  }

  // Sets `*out` to the decoded form of `string`. The copy of a decoded
  // string takes a block of exactly its size: a decoded catalogue is mostly
  // such strings, and blocks with spare room both cost memory and, as
  // measured, make the freed heap be handed back to the system and faulted
  // in again on the next run.
  void Assign(const JsonStringToken& string, std::string* out) {
    if (string.plain) {
      out->assign(string.body());
    } else {
      *out = decoded_;
    }
  }

  // Where the value that has just been read goes.
  JsonValue& Slot() {
    if (frames_.empty()) return root_;
    if (frames_.back().object) return members_.back().second;
    return elements_.emplace_back();
  }

  // Kept out of line, like every helper of the sink that is not on the path
  // of each token.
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

  // The members from `base` on in member order (SortKeepingLast), for
  // members out of order. Ordering their indices moves each member once;
  // entry records, small and often out of order (Type, Data, Method), take
  // no memory for them.
  [[gnu::noinline]] JsonObject TakeMembersSorted(size_t base) {
    size_t count = members_.size() - base;
    size_t small[kSmallObject];
    std::vector<size_t> large;
    size_t* order = small;
    if (count > kSmallObject) {
      large.resize(count);
      order = large.data();
    }
    std::iota(order, order + count, size_t{0});
    auto name = [&](size_t i) {
      return std::string_view(members_[base + i].first);
    };
    SortByName(order, order + count, name);
    size_t* kept = KeepLastOfEachName(order, order + count, name);
    JsonObject object;
    object.reserve(static_cast<size_t>(kept - order));
    for (size_t* i = order; i != kept; ++i) {
      object.push_back(std::move(members_[base + *i]));
    }
    members_.erase(members_.begin() + Offset(base), members_.end());
    return object;
  }

  [[gnu::noinline]] JsonArray TakeElements(size_t base) {
    JsonArray array(std::make_move_iterator(elements_.begin() + Offset(base)),
                    std::make_move_iterator(elements_.end()));
    elements_.erase(elements_.begin() + Offset(base), elements_.end());
    return array;
  }

  static std::ptrdiff_t Offset(size_t n) {
    return static_cast<std::ptrdiff_t>(n);
  }

  // The value of a valid number: a double, null beyond double range, the
  // nearest double (zero) below it.
  [[gnu::noinline]] static JsonValue::Variant NumberValue(
      std::string_view raw) {
    const char* start = raw.data();
    const char* end = start + raw.size();
    bool negative = *start == '-';
    double number = 0;
    auto [ptr, ec] = std::from_chars(start, end, number);
    if (ec == std::errc()) return number;
    if (Overflows(start + (negative ? 1 : 0), end)) return nullptr;
    // Too small for a subnormal: the nearest double is zero.
    return negative ? -0.0 : 0.0;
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
  static constexpr size_t kSmallObject = 16;

  JsonValue root_;
  std::vector<Frame> frames_;
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
  std::string decoded_;
  StringOut decoder_ = {&decoded_};
};

// The sink of ReadJsonMembers: the top-level object's own brackets and
// names stay out of the tree, so that each member's value is built as a
// root of its own and handed over when it is complete.
class MemberSink : public TreeSink {
 public:
  explicit MemberSink(JsonMemberVisitor* visitor) : visitor_(visitor) {}

  bool object() const { return object_; }

  void ObjectBegin(JsonToken brace, int depth) {
    // Only the root stands at level 1.
    if (depth == 1) {
      object_ = true;
      return;
    }
    TreeSink::ObjectBegin(brace, depth);
  }
  void ObjectEnd(JsonToken brace, int depth) {
    if (object_ && depth == 1) return;
    TreeSink::ObjectEnd(brace, depth);
    if (object_ && depth == 2) Hand();
  }
  void ArrayEnd(JsonToken bracket, int depth) {
    TreeSink::ArrayEnd(bracket, depth);
    if (object_ && depth == 2) Hand();
  }
  void Name(const JsonStringToken& name) {
    if (object_ && at_root()) {
      name_.assign(Decoded(name));
      return;
    }
    TreeSink::Name(name);
  }
  void String(const JsonStringToken& value) {
    TreeSink::String(value);
    if (object_ && at_root()) Hand();
  }
  void Number(JsonToken number) {
    TreeSink::Number(number);
    if (object_ && at_root()) Hand();
  }
  void Literal(JsonLiteral literal, JsonToken token) {
    TreeSink::Literal(literal, token);
    if (object_ && at_root()) Hand();
  }

 private:
  void Hand() {
    visitor_->Member(name_, &root());
    root() = JsonValue();
  }

  JsonMemberVisitor* visitor_;
  std::string name_;
  bool object_ = false;
};

}  // namespace

JsonError ReadJson(std::string_view text, int max_depth, JsonValue* value,
                   JsonErrorPlace* place) {
  TreeSink sink;
  JsonError error = ScanJson(text, max_depth, &sink, place);
  if (error == JsonError::kNone) *value = std::move(sink.root());
  return error;
}

JsonError ReadJsonMembers(std::string_view text, int max_depth,
                          JsonMemberVisitor* visitor, bool* object) {
  MemberSink sink(visitor);
  JsonError error = ScanJson(text, max_depth, &sink);
  *object = sink.object();
  return error;
}

JsonError CheckJson(std::string_view text, int max_depth,
                    JsonErrorPlace* place) {
  NullJsonSink sink;
  return ScanJson(text, max_depth, &sink, place);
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
    case JsonFault::kConflictMarker:
      return "a merge conflict marker: resolve the conflict first";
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

}  // namespace json

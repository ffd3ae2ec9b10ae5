#ifndef JSON_JSON_SCANNER_H_
#define JSON_JSON_SCANNER_H_

// The project's one reader of JSON text (RFC 8259). ScanJson walks a text by
// the grammar, checks it, bounds its nesting, and tells a sink each token it
// finds, in text order, with where the token stands. What a text means is
// the sink's business: the value tree of ReadJson, the check of CheckJson
// that keeps nothing, the in-place catalogue reader. The rules that every
// reader shares live here once: what is valid, how deep it may nest, at
// which byte and why an invalid text stops being valid, and how strings
// decode (json_scan.h). Which of the members of a repeated name counts is
// left to the sinks: ReadJson and the catalogue readers keep the last
// (sorted_members.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_scan.h"

namespace json {

// Why a text was not read as a JSON value.
enum class JsonError {
  kNone,     // read
  kInvalid,  // not one JSON text by RFC 8259
  kTooDeep,  // arrays and objects nested deeper than the limit
};

// What is wrong at the place where a text stops being one JSON text.
enum class JsonFault {
  kNone,
  kByteOrderMark,           // the text begins with EF BB BF
  kUnexpectedEnd,           // the text ends where more must follow
  kExpectedValue,           // no value starts here
  kInvalidLiteral,          // a broken true, false or null
  kInvalidNumber,           // a broken number
  kExpectedName,            // no member name after "{"
  kExpectedNameAfterComma,  // no member name after "," in an object
  kExpectedColon,           // no ":" after a member name
  kExpectedObjectComma,     // neither "," nor "}" after a member
  kExpectedArrayComma,      // neither "," nor "]" after an element
  kUnterminatedString,      // the text ends inside a string
  kInvalidEscape,           // a backslash that starts no valid escape
  kControlCharacter,        // a raw byte below 0x20 inside a string
  kTooDeep,                 // an array or object past the nesting limit
  kTrailingText,            // more than white space after the value
  kConflictMarker,          // a line that an unresolved merge left
};

// Where and why a text stops being one JSON text.
struct JsonErrorPlace {
  JsonFault fault = JsonFault::kNone;
  // The first byte at which the text stops being valid: for kTooDeep the
  // bracket that goes past the limit; the size of the text when it ends too
  // early (kUnexpectedEnd, kUnterminatedString); for kConflictMarker the
  // first byte of the first marker line.
  size_t offset = 0;
};

// One token of the text: its bytes, which start at byte `offset` of the
// text. Between two tokens stands white space, and a comma or a colon where
// the grammar puts one.
struct JsonToken {
  std::string_view raw;
  size_t offset = 0;

  // Just past the token's last byte.
  size_t end() const { return offset + raw.size(); }
};

// A string token: `raw` runs from the opening quotation mark to just past
// the closing one.
struct JsonStringToken : JsonToken {
  // True when the body is its own decoded form: no escape and nothing but
  // valid UTF-8. Otherwise the decoded form went to the sink's decoder.
  bool plain = false;

  // The bytes between the quotation marks, as they stand in the text.
  std::string_view body() const { return raw.substr(1, raw.size() - 2); }
};

enum class JsonLiteral { kTrue, kFalse, kNull };

// A decoder that drops what it is given (see DecodeString in json_scan.h).
struct DiscardDecoded {
  void append(const char*, size_t) const {}
  void put(const char*, size_t, const char*, size_t) const {}
};
inline constexpr DiscardDecoded kDiscardDecoded{};

// A sink that takes every event and keeps nothing. A sink derives from it
// and declares only the events it wants; those it declares hide these.
//
// The events, in text order (`depth` is the level of the array or object,
// the outermost being 1; a member's name and value, and an element, stand
// at the level of their container):
//   ObjectBegin(JsonToken brace, int depth)    "{"
//   Name(const JsonStringToken& name)          a member name; its value
//                                              follows
//   ObjectEnd(JsonToken brace, int depth)      "}"
//   ArrayBegin(JsonToken bracket, int depth)   "["
//   ArrayEnd(JsonToken bracket, int depth)     "]"
//   String(const JsonStringToken& value)       a string value
//   Number(JsonToken number)                   a number, as written
//   Literal(JsonLiteral literal, JsonToken)    true, false or null
// Before Name or String for a string that is not plain, NameDecoder or
// StringDecoder is asked, with the offset of the opening quotation mark,
// for a pointer to the object that takes the decoded form piece by piece,
// as DecodeString gives it: append(bytes, size) for a run of the body that
// stays as it is, put(raw, raw_size, bytes, size) for one escape or invalid
// byte and what it decodes to. A sink that wants a string's decoded form
// keeps it from there; the events of a plain string bring none.
//
// Events come only for what is valid so far: when the text turns out
// invalid, the scan stops at the first fault, without an event for the
// token that holds it (a decoder may have been given part of a string).
struct NullJsonSink {
  void ObjectBegin(JsonToken, int) {}
  void ObjectEnd(JsonToken, int) {}
  void ArrayBegin(JsonToken, int) {}
  void ArrayEnd(JsonToken, int) {}
  const DiscardDecoded* NameDecoder(size_t) { return &kDiscardDecoded; }
  void Name(const JsonStringToken&) {}
  const DiscardDecoded* StringDecoder(size_t) { return &kDiscardDecoded; }
  void String(const JsonStringToken&) {}
  void Number(JsonToken) {}
  void Literal(JsonLiteral, JsonToken) {}
};

namespace internal {

// The part of the scanner that does not depend on the sink: where it stands
// and how it fails.
class JsonScanState {
 protected:
  JsonScanState(std::string_view text, int max_depth)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(max_depth) {}

  // Notes the fault at `at` (the first one only) and returns false.
  [[gnu::cold]] bool Fail(JsonFault fault, const char* at);
  // For a literal at p_ that is not `word`: fails at the first byte that
  // differs.
  [[gnu::cold]] bool FailLiteral(const char* word, size_t size);
  // For the invalid string whose body starts at `body`: fails at the first
  // byte that makes it so.
  [[gnu::cold]] bool FailString(const char* body);
  // What the scan returns, given whether it read the whole text.
  JsonError Finish(bool scanned, JsonErrorPlace* place) const;

  void SkipSpace() { p_ = SkipJsonSpace(p_, end_); }

  JsonToken TokenAt(const char* at, size_t size) const {
    return JsonToken{std::string_view(at, size),
                     static_cast<size_t>(at - begin_)};
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  int max_depth_;
  JsonFault fault_ = JsonFault::kNone;
  const char* fault_at_ = nullptr;
};

template <typename Sink>
class JsonScanner : private JsonScanState {
 public:
  JsonScanner(std::string_view text, int max_depth, Sink* sink)
      : JsonScanState(text, max_depth), sink_(sink) {}

  JsonError Scan(JsonErrorPlace* place) { return Finish(ScanText(), place); }

 private:
  // Without recursion: the open arrays and objects are the closing brackets
  // in `closers_`, innermost last.
  bool ScanText() {
    SkipSpace();
    for (;;) {
      // A value starts at p_.
      if (p_ == end_) return Fail(JsonFault::kExpectedValue, p_);
      char c = *p_;
      if (c == '{' || c == '[') {
        if (static_cast<int>(closers_.size()) >= max_depth_) {
          return Fail(JsonFault::kTooDeep, p_);
        }
        bool object = c == '{';
        int depth = static_cast<int>(closers_.size()) + 1;
        if (object) {
          sink_->ObjectBegin(TokenAt(p_, 1), depth);
        } else {
          sink_->ArrayBegin(TokenAt(p_, 1), depth);
        }
        ++p_;
        SkipSpace();
        char closer = object ? '}' : ']';
        if (p_ == end_ || *p_ != closer) {
          closers_.push_back(closer);
          if (object && !ScanName(true)) return false;
          continue;
        }
        End(closer, depth);
      } else if (c == '"') {
        if (!ScanString<false>()) return false;
      } else if (!ScanScalar()) {
        return false;
      }
      // After a value: close what ends here, then go on to the next value.
      for (;;) {
        if (closers_.empty()) {
          SkipSpace();
          return p_ == end_ || Fail(JsonFault::kTrailingText, p_);
        }
        char closer = closers_.back();
        const char* q = SkipJsonSpace(p_, end_);
        if (q < end_ && *q == ',') {
          p_ = SkipJsonSpace(q + 1, end_);
          if (closer == '}' && !ScanName(false)) return false;
          break;
        }
        if (q == end_ || *q != closer) {
          return Fail(closer == '}' ? JsonFault::kExpectedObjectComma
                                    : JsonFault::kExpectedArrayComma,
                      q);
        }
        p_ = q;
        int depth = static_cast<int>(closers_.size());
        closers_.pop_back();
        End(closer, depth);
      }
    }
  }

  // At the closing bracket `closer` of a container at level `depth`.
  void End(char closer, int depth) {
    if (closer == '}') {
      sink_->ObjectEnd(TokenAt(p_, 1), depth);
    } else {
      sink_->ArrayEnd(TokenAt(p_, 1), depth);
    }
    ++p_;
  }

  // Where a member name must start: steps over it, the colon and the white
  // space around the colon.
  [[gnu::always_inline]] bool ScanName(bool first) {
    if (p_ == end_ || *p_ != '"') {
      return Fail(
          first ? JsonFault::kExpectedName : JsonFault::kExpectedNameAfterComma,
          p_);
    }
    if (!ScanString<true>()) return false;
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return Fail(JsonFault::kExpectedColon, p_);
    ++p_;
    SkipSpace();
    return true;
  }

  // At a string's opening quotation mark.
  template <bool kName>
  [[gnu::always_inline]] bool ScanString() {
    const char* quote = p_;
    const char* body = p_ + 1;
    const char* special = ScanShortRun(body);
    JsonStringToken token;
    if (special < end_ && *special == '"') {  // the common case
      token.plain = true;
      p_ = special + 1;
    } else {
      auto offset = static_cast<size_t>(quote - begin_);
      const char* close;
      if constexpr (kName) {
        close = DecodeString(body, special, end_, sink_->NameDecoder(offset));
      } else {
        close = DecodeString(body, special, end_, sink_->StringDecoder(offset));
      }
      if (close == nullptr) return FailString(body);
      p_ = close + 1;
    }
    token.raw = std::string_view(quote, static_cast<size_t>(p_ - quote));
    token.offset = static_cast<size_t>(quote - begin_);
    if constexpr (kName) {
      sink_->Name(token);
    } else {
      sink_->String(token);
    }
    return true;
  }

  // ScanRun, with the common short run found inline.
  [[gnu::always_inline]] const char* ScanShortRun(const char* body) const {
    if (end_ - body < 16) return ScanRun(body, end_);
    unsigned first =
        FirstSpecialOf16(reinterpret_cast<const unsigned char*>(body));
    if (first < 16 && body[first] == '"') return body + first;
    return ScanRun(body + first, end_);
  }

  bool ScanScalar() {
    switch (*p_) {
      case 't':
        return ScanLiteral("true", 4, JsonLiteral::kTrue);
      case 'f':
        return ScanLiteral("false", 5, JsonLiteral::kFalse);
      case 'n':
        return ScanLiteral("null", 4, JsonLiteral::kNull);
      default:
        return ScanNumber();
    }
  }

  bool ScanLiteral(const char* word, size_t size, JsonLiteral literal) {
    if (static_cast<size_t>(end_ - p_) < size ||
        std::string_view(p_, size) != std::string_view(word, size)) {
      return FailLiteral(word, size);
    }
    sink_->Literal(literal, TokenAt(p_, size));
    p_ += size;
    return true;
  }

  bool ScanNumber() {
    const char* start = p_;
    bool valid;
    const char* stop = ScanNumberUntil(p_, end_, &valid);
    if (!valid) {
      return Fail(
          stop == start ? JsonFault::kExpectedValue : JsonFault::kInvalidNumber,
          stop);
    }
    p_ = stop;
    sink_->Number(TokenAt(start, static_cast<size_t>(stop - start)));
    return true;
  }

  Sink* sink_;
  std::string closers_;
};

}  // namespace internal

// Scans `text` as one JSON text (RFC 8259): optional white space (blank,
// tab, CR, LF), one value, optional white space, nothing else; arrays and
// objects nested at most `max_depth` levels (the outermost is level 1).
// Tells `*sink` every token on the way (see NullJsonSink). Returns kNone
// when the whole text is valid; otherwise kTooDeep or kInvalid and, when
// `place` is not null, sets `*place` to the first byte at which the text
// stops being valid and why: a byte-order mark at the start, the text's end
// when it ends too early, the bracket that goes past the limit. A text that
// holds a merge conflict marker, a line that begins with "<<<<<<< " or
// ">>>>>>> " or is "=======" alone (before an LF, a CR LF or the end), is
// never valid: it gives kInvalid and kConflictMarker at the first such line,
// wherever the scan stopped, since resolving the conflict comes before any
// other fix. Takes no
// memory but a byte per open array or object (none up to 15 levels) and
// what the sink takes; linear in the size of the text.
template <typename Sink>
JsonError ScanJson(std::string_view text, int max_depth, Sink* sink,
                   JsonErrorPlace* place = nullptr) {
  return internal::JsonScanner<Sink>(text, max_depth, sink).Scan(place);
}

}  // namespace json

#endif  // JSON_JSON_SCANNER_H_

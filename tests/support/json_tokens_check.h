#ifndef TESTS_SUPPORT_JSON_TOKENS_CHECK_H_
#define TESTS_SUPPORT_JSON_TOKENS_CHECK_H_

// What a check of a text's layout relies on in the tokens that the JSON
// scanner tells: for the tests and the fuzz target.

#include <string>
#include <string_view>
#include <vector>

#include "json/json_scanner.h"

namespace test_support {

// For a text that ScanJson takes at `max_depth`: empty when its tokens stand
// in order, each as its bytes in the text, with nothing between two of them
// but white space and the one comma or colon that the grammar puts there,
// and nothing but white space around them all. Otherwise what is wrong, and
// where. "not valid" for a text that ScanJson rejects.
inline std::string TokensMakeUpText(std::string_view text, int max_depth) {
  enum class Kind { kOpen, kClose, kName, kValue };
  struct Token {
    Kind kind;
    json::JsonToken token;
  };
  struct Sink : json::NullJsonSink {
    std::vector<Token> tokens;
    void ObjectBegin(json::JsonToken t, int) {
      tokens.push_back({Kind::kOpen, t});
    }
    void ObjectEnd(json::JsonToken t, int) {
      tokens.push_back({Kind::kClose, t});
    }
    void ArrayBegin(json::JsonToken t, int) {
      tokens.push_back({Kind::kOpen, t});
    }
    void ArrayEnd(json::JsonToken t, int) {
      tokens.push_back({Kind::kClose, t});
    }
    void Name(const json::JsonStringToken& t) {
      tokens.push_back({Kind::kName, t});
    }
    void String(const json::JsonStringToken& t) {
      tokens.push_back({Kind::kValue, t});
    }
    void Number(json::JsonToken t) { tokens.push_back({Kind::kValue, t}); }
    void Literal(json::JsonLiteral, json::JsonToken t) {
      tokens.push_back({Kind::kValue, t});
    }
  } sink;
  if (json::ScanJson(text, max_depth, &sink) != json::JsonError::kNone) {
    return "not valid";
  }
  size_t at = 0;
  const Token* previous = nullptr;
  for (const Token& t : sink.tokens) {
    std::string place =
        " before the token at " + std::to_string(t.token.offset);
    if (t.token.offset < at || t.token.end() > text.size() ||
        text.substr(t.token.offset, t.token.raw.size()) != t.token.raw ||
        t.token.raw.data() != text.data() + t.token.offset) {
      return "a token out of place" + place;
    }
    std::string expected;
    if (previous != nullptr && previous->kind == Kind::kName) {
      expected = ":";
    } else if (previous != nullptr && previous->kind != Kind::kOpen &&
               t.kind != Kind::kClose) {
      expected = ",";
    }
    std::string punctuation;
    for (char c : text.substr(at, t.token.offset - at)) {
      if (!json::IsJsonSpace(c)) punctuation.push_back(c);
    }
    if (punctuation != expected) {
      return "\"" + punctuation + "\" in place of \"" + expected + "\"" + place;
    }
    at = t.token.end();
    previous = &t;
  }
  for (char c : text.substr(at)) {
    if (!json::IsJsonSpace(c)) return "more than white space at the end";
  }
  return "";
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_JSON_TOKENS_CHECK_H_

/*
 * Runs ScanJson over short texts and checks what it tells its sink: which events come, in what
 * order, at which byte offsets, and which error ends the scan. Recorder turns each event into a
 * line of text, so that a whole scan is compared as one list of strings. A string that needs
 * decoding takes two calls: the scanner first asks the sink for a decoder, then sends the name or
 * string event, at which the recorder picks up the decoded text. The later tests look at the text
 * between the tokens and at the nesting limit.
 */
#include "json/json_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "json/json_reader.h"
#include "tests/support/json_tokens_check.h"
#include "tests/support/test_support.h"

namespace json {
namespace {

// Texts as deep as a catalogue may nest.
using catalog::kMaxCatalogueDepth;

// Notes every event as one line, "<kind> <what> @<offset>-<end>".
class Recorder : public NullJsonSink {
 public:
  std::vector<std::string> events;

  // A container's begin and end carry the same depth, and the outermost one has depth 1: "[[],{}]"
  // gives 1, 2, 2, 2, 2, 1.
  void ObjectBegin(JsonToken t, int depth) {
    Add("{ " + std::to_string(depth), t);
  }
  void ObjectEnd(JsonToken t, int depth) {
    Add("} " + std::to_string(depth), t);
  }
  void ArrayBegin(JsonToken t, int depth) {
    Add("[ " + std::to_string(depth), t);
  }
  void ArrayEnd(JsonToken t, int depth) {
    Add("] " + std::to_string(depth), t);
  }
  // Names and string values share one buffer, so the decoded text must be copied into its event
  // before the next decoder is asked for.
  StringOut* NameDecoder(size_t quote) { return Decoder(quote); }
  StringOut* StringDecoder(size_t quote) { return Decoder(quote); }
  void Name(const JsonStringToken& t) { Add("name " + Decoded(t), t); }
  void String(const JsonStringToken& t) { Add("string " + Decoded(t), t); }
  void Number(JsonToken t) { Add("number " + std::string(t.raw), t); }
  void Literal(JsonLiteral literal, JsonToken t) {
    const char* word = literal == JsonLiteral::kTrue    ? "true"
                       : literal == JsonLiteral::kFalse ? "false"
                                                        : "null";
    Add(std::string("literal ") + word, t);
  }

 private:
  StringOut* Decoder(size_t quote) {
    // Without this, the text of an earlier string could show up in the next one.
    decoded_.clear();
    quote_ = quote;
    return &decoder_;
  }

  // The decoded form, marked when it came through the decoder, which must
  // have been asked for this very string.
  std::string Decoded(const JsonStringToken& t) {
    // A plain string needs no decoding, so its text is taken from the source, without the quotes.
    if (t.plain) return std::string(t.body());
    // A wrong offset becomes part of the event's text, so it shows as a difference when the lists
    // are compared.
    if (quote_ != t.offset) return "(decoder asked elsewhere)";
    return decoded_ + " (decoded)";
  }

  // The end is exclusive and a string's range takes in its quotes: the name in " {\"a\"" stands at
  // 2-5, three bytes.
  void Add(std::string what, JsonToken t) {
    events.push_back(what + " @" + std::to_string(t.offset) + "-" +
                     std::to_string(t.end()));
  }

  std::string decoded_;
  // Writes into decoded_, from which Decoded reads the result.
  StringOut decoder_ = {&decoded_};
  size_t quote_ = 0;
};

struct EventCase {
  const char* label;
  std::string text;
  // For a faulty text, the events sent before the fault was met; they are not taken back.
  std::vector<std::string> events;
  // kNone for a text that must scan to its end.
  JsonFault fault;
};

TEST(ScanJson, TellsEachTokenAndWhereItStands) {
  const std::vector<EventCase> cases = {
      {"empty object", "{}", {"{ 1 @0-1", "} 1 @1-2"}, JsonFault::kNone},
      {"white space around tokens, numbers as written",
       " {\"a\" : [1,-2.5e3]} ",
       {"{ 1 @1-2", "name a @2-5", "[ 2 @8-9", "number 1 @9-10",
        "number -2.5e3 @11-17", "] 2 @17-18", "} 1 @18-19"},
       JsonFault::kNone},
      {"escapes decoded, literals",
       R"(["\u0041\n",true,false,null])",
       {"[ 1 @0-1", "string A\n (decoded) @1-11", "literal true @12-16",
        "literal false @17-22", "literal null @23-27", "] 1 @27-28"},
       JsonFault::kNone},
      {"invalid UTF-8 decoded in a name",
       "{\"\x80\":\"\xC3\xA9\"}",
       {"{ 1 @0-1", "name \xEF\xBF\xBD (decoded) @1-4", "string \xC3\xA9 @5-9",
        "} 1 @9-10"},
       JsonFault::kNone},
      {"empty containers nested",
       "[[],{}]",
       {"[ 1 @0-1", "[ 2 @1-2", "] 2 @2-3", "{ 2 @4-5", "} 2 @5-6", "] 1 @6-7"},
       JsonFault::kNone},
      {"a repeated name is told each time",
       R"({"b":1,"b":2})",
       {"{ 1 @0-1", "name b @1-4", "number 1 @5-6", "name b @7-10",
        "number 2 @11-12", "} 1 @12-13"},
       JsonFault::kNone},
      {"a top-level string", "\"x\"", {"string x @0-3"}, JsonFault::kNone},
      {"events stop at a trailing comma",
       R"({"a":1,})",
       {"{ 1 @0-1", "name a @1-4", "number 1 @5-6"},
       JsonFault::kExpectedNameAfterComma},
      {"no event for a broken string",
       R"(["a","b\q"])",
       {"[ 1 @0-1", "string a @1-4"},
       JsonFault::kInvalidEscape},
      {"no event for a broken literal",
       "[tru]",
       {"[ 1 @0-1"},
       JsonFault::kInvalidLiteral},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder recorder;
    JsonErrorPlace place;
    JsonError error = ScanJson(c.text, kMaxCatalogueDepth, &recorder, &place);
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(error, c.fault == JsonFault::kNone ? JsonError::kNone
                                                 : JsonError::kInvalid);
    // The returned error says only kInvalid for all of these faults; the place tells which one it
    // was.
    if (c.fault != JsonFault::kNone) {
      EXPECT_EQ(place.fault, c.fault);
    }
  }
}

// What a check of a text's layout relies on: between the tokens stand only
// white space and the grammar's commas and colons.
TEST(ScanJson, TokensAndPunctuationMakeUpTheText) {
  // The white space takes in all four kinds that JSON allows, and stands before the first token,
  // inside an empty array and after the last bracket.
  EXPECT_EQ(test_support::TokensMakeUpText(
                " \t{ \"a\" :\r\n[ 1 , {} , [ ] , \"\\u0041\" ] , "
                "\"b\":{\"c\":null}}\n",
                kMaxCatalogueDepth),
            "");
  for (unsigned seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The flag follows from the seed, on for even ones, so the seed in the trace is enough to tell
    // which case failed.
    test_support::Generator gen(seed, seed % 2 == 0);
    EXPECT_EQ(
        test_support::TokensMakeUpText(
            catalog::EncodeCatalogue(gen.Catalogue()), kMaxCatalogueDepth),
        "");
  }
}

TEST(ScanJson, LimitsTheNestingAtTheBracketPastIt) {
  for (int depth : {1, 2, 15, 16, 1000}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    // The brackets are closed again so that the text is well formed and depth is the only thing
    // that can be wrong with it.
    std::string deepest = std::string(static_cast<size_t>(depth), '[') +
                          std::string(static_cast<size_t>(depth), ']');
    NullJsonSink sink;
    // The limit is inclusive: exactly `depth` levels still pass.
    EXPECT_EQ(ScanJson(deepest, depth, &sink), JsonError::kNone);
    JsonErrorPlace place;
    EXPECT_EQ(ScanJson("[" + deepest + "]", depth, &sink, &place),
              JsonError::kTooDeep);
    EXPECT_EQ(place.fault, JsonFault::kTooDeep);
    // Offsets start at 0, so the first bracket too many stands at `depth`: for a limit of 2,
    // "[[[]]]" fails at its third bracket, offset 2.
    EXPECT_EQ(place.offset, static_cast<size_t>(depth));
  }
}

}  // namespace
}  // namespace json

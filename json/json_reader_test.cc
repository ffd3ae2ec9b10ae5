#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "catalog/catalogue.h"

namespace json {
namespace {

// Texts as deep as a catalogue may nest.
using catalog::kMaxCatalogueDepth;

JsonError Read(std::string_view text, JsonValue* value) {
  return ReadJson(text, kMaxCatalogueDepth, value);
}

struct ValueCase {
  const char* label;
  std::string text;
  JsonValue expected;
};

TEST(ReadJson, DecodesValidTexts) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<ValueCase> cases = {
      {"white space around and between tokens",
       " \t\r\n[ 1 ,\n\ttrue\r\n, false , null ] \n",
       JsonArray{1.0, true, false, nullptr}},
      {"empty containers", "[{},[],\"\"]",
       JsonArray{JsonObject{}, JsonArray{}, ""}},
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"unicode escapes", R"("\u0041\u00e9\u20AC\u0000")",
       std::string("A\xC3\xA9\xE2\x82\xAC\0", 7)},
      {"escaped pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", R"("\ud800x")", fffd + "x"},
      {"high surrogate then a non-low escape", R"("\ud800\u0041")", fffd + "A"},
      {"two high surrogates then a low one", R"("\ud800\ud800\udc00")",
       fffd + "\xF0\x90\x80\x80"},
      {"lone low surrogate", R"("\udc00")", fffd},
      {"valid multi-byte UTF-8 kept",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray continuation byte", "\"a\x80z\"", "a" + fffd + "z"},
      {"overlong slash", "\"\xC0\xAF\"", fffd + fffd},
      {"overlong three-byte form", "\"\xE0\x80\xAF\"", fffd + fffd + fffd},
      {"encoded surrogate", "\"\xED\xA0\x80\"", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
      {"cut sequence before the quote", "\"\xE2\x82\"", fffd + fffd},
      {"cut sequence before ASCII", "\"\xF0\x9F\x98z\"",
       fffd + fffd + fffd + "z"},
      {"0xFF", "\"\xFF\"", fffd},
      {"DEL is plain", "\"\x7F\"", "\x7F"},
      {"conflict markers inside a string", R"("<<<<<<< a\n=======\n")",
       "<<<<<<< a\n=======\n"},
      {"last duplicate wins, nested too",
       R"({"b":1,"a":{"x":1,"x":{"y":2,"y":3}},"b":2,"a":{"x":4,"z":5,"x":6}})",
       JsonObject{{"a", JsonObject{{"x", 6.0}, {"z", 5.0}}}, {"b", 2.0}}},
      {"members sorted by unsigned bytes, prefix first",
       "{\"\xC3\xA9\":1,\"ab\":2,\"a\":3,\"B\":4,\"\":5}",
       JsonObject{
           {"", 5.0}, {"B", 4.0}, {"a", 3.0}, {"ab", 2.0}, {"\xC3\xA9", 1.0}}},
      {"escapes, UTF-8 and invalid bytes amid long plain runs",
       "\"a long plain run of ASCII\\u0026then \xC3\xA9 and \x80 and "
       "\\\"quoted\\\" "
       "text that goes on past sixteen bytes\"",
       "a long plain run of ASCII&then \xC3\xA9 and " + fffd +
           " and \"quoted\" text that goes on past sixteen bytes"},
      {"names are unescaped before they are compared", R"({"\u0061":1,"a":2})",
       JsonObject{{"a", 2.0}}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    JsonValue value;
    ASSERT_EQ(Read(c.text, &value), JsonError::kNone);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(CheckJson(c.text, kMaxCatalogueDepth), JsonError::kNone);
  }
}

// Large objects take another path than entry records: check that they come
// out whole and in order, in text order and reversed, and after another.
TEST(ReadJson, ReadsLargeObjects) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    JsonObject expected;
    std::vector<std::string> members;
    for (int i = 0; i < 3000; ++i) {
      std::string name = "entry-" + std::to_string(10000 + i);
      expected.emplace_back(name, JsonObject{{"Data", "| row " + name + " |"},
                                             {"Type", "Scanner"}});
      members.push_back("\"" + name +
                        "\":{\"Type\":\"Scanner\",\"Data\":\"| row " + name +
                        " |\"}");
    }
    if (reversed) std::reverse(members.begin(), members.end());
    std::string object = "{";
    for (const std::string& member : members) {
      object += (object.size() > 1 ? "," : "") + member;
    }
    object += "}";
    JsonValue value;
    ASSERT_EQ(Read("[" + object + "," + object + "]", &value),
              JsonError::kNone);
    EXPECT_EQ(value, JsonValue(JsonArray{expected, expected}));
  }
}

TEST(ReadJson, ReadsNumbersAsDoubles) {
  const std::pair<const char*, double> cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"1.0", 1.0},
      {"-12.5e-1", -1.25},
      {"1E+2", 100.0},
      {"0.0000001", 1e-7},
      {"1e21", 1e21},
      {"9007199254740993", 9007199254740992.0},
      {"5e-324", 5e-324},
      {"2.4703282292062328e-324", 5e-324},  // rounds up to the least subnormal
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000"
       "0001",
       0.0},
      {"1e-99999999999999999999", 0.0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    JsonValue value;
    ASSERT_EQ(Read(text, &value), JsonError::kNone);
    ASSERT_NE(value.AsNumber(), nullptr);
    EXPECT_EQ(*value.AsNumber(), expected);
    EXPECT_EQ(std::signbit(*value.AsNumber()), std::signbit(expected));
  }
  for (const char* text :
       {"1e400", "-1e400", "1e99999999999999999999",
        "100000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(text);
    JsonValue value = 1.0;
    ASSERT_EQ(Read(text, &value), JsonError::kNone);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(value.value));
  }
}

TEST(ReadJson, RejectsInvalidTexts) {
  const std::vector<std::string> cases = {
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{\"a\":}",
      "{1:2}",
      "{'a':1}",
      "[1 2]",
      "{}{}",
      "{} x",
      "{}\f",
      "\v{}",
      "\xEF\xBB\xBF{}",
      "tru",
      "nul",
      "True",
      "NaN",
      "Infinity",
      "-Infinity",
      "01",
      "-01",
      "1.",
      ".5",
      "+1",
      "1e",
      "1e+",
      "-",
      "0x10",
      "\"abc",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"\\\"",
      std::string("\"a\0b\"", 5),
      "\"tab\there\"",
      "\"line\nend\"",
      "\"\x1F\"",
      "[\"a\"",
      "{\"a\":1",
      "{\"a\":[1,2}",
      "\"\\U0041\"",
      "\"\\n\ttab after an escape\"",
      "\"\\u0041 and no closing quote",
      "\"\\n\\",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE("text: " + text);
    JsonValue value = "untouched";
    EXPECT_EQ(Read(text, &value), JsonError::kInvalid);
    EXPECT_EQ(value, JsonValue("untouched"));
    EXPECT_EQ(CheckJson(text, kMaxCatalogueDepth), JsonError::kInvalid);
  }
}

struct PlaceCase {
  const char* label;
  std::string text;
  size_t line;
  size_t column;
  JsonFault fault;
};

// Where the text stops being valid, as both readers tell it. The layouts are
// those of hand-edited catalogues.
TEST(ReadJson, TellsWhereAndWhyTheTextStopsBeingValid) {
  const std::string record =
      " \"a\": {\n  \"Type\": \"T\",\n  \"Data\": \"r\",\n  \"Method\": "
      "\"m\"\n }";
  const std::vector<PlaceCase> cases = {
      {"trailing comma in an object", "{\n" + record + ",\n}", 7, 1,
       JsonFault::kExpectedNameAfterComma},
      {"no member name", "{\n 1: 2}", 2, 2, JsonFault::kExpectedName},
      {"missing colon", "{\"a\" 1}", 1, 6, JsonFault::kExpectedColon},
      {"no comma between members", "{\"a\": 1 \"b\": 2}", 1, 9,
       JsonFault::kExpectedObjectComma},
      {"no comma between elements", "[1 2]", 1, 4,
       JsonFault::kExpectedArrayComma},
      {"trailing comma in an array", "[1,\n]", 2, 1, JsonFault::kExpectedValue},
      {"unclosed string at the end", "{\"a\": \"abc", 1, 11,
       JsonFault::kUnterminatedString},
      {"unclosed string after an escape", "{\"a\": \"\\n\\", 1, 11,
       JsonFault::kUnterminatedString},
      {"unclosed string before more lines", "{\"a\": \"abc\n}", 1, 11,
       JsonFault::kControlCharacter},
      {"control character before a closing quote", "[\"a\tb\"]", 1, 4,
       JsonFault::kControlCharacter},
      {"invalid escape letter", "[\"ab\\x\"]", 1, 6, JsonFault::kInvalidEscape},
      {"invalid hex digit", "[\"\\u12G4\"]", 1, 7, JsonFault::kInvalidEscape},
      {"cut unicode escape", "[\"\\u12\"]", 1, 7, JsonFault::kInvalidEscape},
      {"nesting past the limit",
       "{\n \"a\": " + std::string(1000, '[') + std::string(1000, ']') + "}", 2,
       1006, JsonFault::kTooDeep},
      {"far deeper, never closed", std::string(100000, '['), 1, 1001,
       JsonFault::kTooDeep},
      {"text after the value", "{}\n\n x", 3, 2, JsonFault::kTrailingText},
      {"a second value", "{} {}", 1, 4, JsonFault::kTrailingText},
      {"byte-order mark", "\xEF\xBB\xBF{}", 1, 1, JsonFault::kByteOrderMark},
      {"byte-order mark alone", "\xEF\xBB\xBF", 1, 1,
       JsonFault::kByteOrderMark},
      {"byte-order mark after white space", " \xEF\xBB\xBF{}", 1, 2,
       JsonFault::kExpectedValue},
      {"CR LF ends one line", "{\r\n \"a\": 1,\r\n}", 3, 1,
       JsonFault::kExpectedNameAfterComma},
      {"CR LF, fault inside a line", "{\r\n\r\n \"a\" 1}", 3, 6,
       JsonFault::kExpectedColon},
      {"multi-byte character before the fault", "{\"\xC3\xA9\xE2\x82\xAC\": x}",
       1, 11, JsonFault::kExpectedValue},
      {"invalid UTF-8 before the fault", "[\"\xFF\xC3\", nul", 1, 11,
       JsonFault::kUnexpectedEnd},
      {"broken literal", "[tru ]", 1, 5, JsonFault::kInvalidLiteral},
      {"broken number", "[-x]", 1, 3, JsonFault::kInvalidNumber},
      {"fraction without digits", "[1.]", 1, 4, JsonFault::kInvalidNumber},
      {"leading zero", "[01]", 1, 3, JsonFault::kExpectedArrayComma},
      {"no value", "{\"a\": }", 1, 7, JsonFault::kExpectedValue},
      {"empty text", "", 1, 1, JsonFault::kUnexpectedEnd},
      {"ends after a comma", "{\"a\": 1,\n", 2, 1, JsonFault::kUnexpectedEnd},
      {"ends after a name", "{\"a\"", 1, 5, JsonFault::kUnexpectedEnd},
      // A merge left unresolved is named at its first marker line, wherever
      // the scan stopped.
      {"a conflict in the writer's layout",
       "{\n" + record +
           ",\n<<<<<<< HEAD\n \"b\": 1\n=======\n \"c\": 2\n"
           ">>>>>>> topic\n}",
       7, 1, JsonFault::kConflictMarker},
      {"a separator line alone", "{\n \"a\": 1\n=======\n}", 3, 1,
       JsonFault::kConflictMarker},
      {"an end marker alone, last", "{\"a\": 1}\n>>>>>>> 1a2b3c", 2, 1,
       JsonFault::kConflictMarker},
      {"a marker on the first line", "<<<<<<< HEAD\n{}", 1, 1,
       JsonFault::kConflictMarker},
      {"CR LF line ends", "{\r\n \"a\": 1\r\n=======\r\n}", 3, 1,
       JsonFault::kConflictMarker},
      {"a marker after another fault", "{\n \"a\" 1,\n<<<<<<< HEAD\n}", 3, 1,
       JsonFault::kConflictMarker},
      {"a marker after nesting past the limit",
       std::string(1001, '[') + "\n=======", 2, 1, JsonFault::kConflictMarker},
      // Lines that are no marker keep their own fault.
      {"no blank after the arrows", "{\n<<<<<<<HEAD\n}", 2, 1,
       JsonFault::kExpectedName},
      {"six arrows", "{\n>>>>>> x\n}", 2, 1, JsonFault::kExpectedName},
      {"more after the separator", "{\n======= x\n}", 2, 1,
       JsonFault::kExpectedName},
      {"an indented marker", "{\n <<<<<<< HEAD\n}", 2, 2,
       JsonFault::kExpectedName},
      {"a marker inside a line", "{\"a\": 1 <<<<<<< HEAD}", 1, 9,
       JsonFault::kExpectedObjectComma},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    JsonValue value;
    JsonErrorPlace read;
    JsonError error = ReadJson(c.text, kMaxCatalogueDepth, &value, &read);
    EXPECT_EQ(error, c.fault == JsonFault::kTooDeep ? JsonError::kTooDeep
                                                    : JsonError::kInvalid);
    EXPECT_EQ(read.fault, c.fault);
    TextPosition position = PositionOf(c.text, read.offset);
    EXPECT_EQ(position.line, c.line);
    EXPECT_EQ(position.column, c.column);
    JsonErrorPlace checked;
    EXPECT_EQ(CheckJson(c.text, kMaxCatalogueDepth, &checked), error);
    EXPECT_EQ(checked.fault, read.fault);
    EXPECT_EQ(checked.offset, read.offset);
  }
}

// Collects what ReadJsonMembers hands over.
struct MemberList : JsonMemberVisitor {
  void Member(std::string_view name, JsonValue* value) override {
    members.emplace_back(std::string(name), std::move(*value));
  }
  JsonObject members;  // in the order given
};

TEST(ReadJsonMembers, HandsEachTopLevelMemberAsReadJsonStoresIt) {
  struct Case {
    std::string text;
    JsonError error;
    bool object;
    JsonObject members;
  };
  const std::vector<Case> cases = {
      {"{}", JsonError::kNone, true, {}},
      {" {\"b\": 1, \"a\": [true, {\"z\": null, \"y\": \"\\u0026\"}],"
       " \"b\": {\"d\": {}, \"c\": []}} ",
       JsonError::kNone,
       true,
       {{"b", 1.0},
        {"a", JsonArray{true, JsonObject{{"y", "&"}, {"z", nullptr}}}},
        {"b", JsonObject{{"c", JsonArray{}}, {"d", JsonObject{}}}}}},
      {"{\"\\u0061\\n\": \"x\", \"\xFF\": false}",
       JsonError::kNone,
       true,
       {{"a\n", "x"}, {"\xEF\xBF\xBD", false}}},
      {"[{\"a\": 1}]", JsonError::kNone, false, {}},
      {"\"a\"", JsonError::kNone, false, {}},
      {"", JsonError::kInvalid, false, {}},
      {"{\"a\": 1, \"b\": [}", JsonError::kInvalid, true, {{"a", 1.0}}},
      {"{\"a\": " + std::string(1000, '[') + std::string(1000, ']') + "}",
       JsonError::kTooDeep,
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    MemberList list;
    bool object = !c.object;
    EXPECT_EQ(ReadJsonMembers(c.text, kMaxCatalogueDepth, &list, &object),
              c.error);
    EXPECT_EQ(object, c.object);
    EXPECT_EQ(list.members, c.members);
  }
}

TEST(PositionOf, CountsLinesByLineFeedsAndColumnsInBytes) {
  const std::string text = "ab\r\n\xC3\xA9x\n\ny\rz";
  const std::pair<size_t, TextPosition> cases[] = {
      {0, {1, 1}}, {2, {1, 3}}, {3, {1, 4}},  {4, {2, 1}},  {6, {2, 3}},
      {8, {3, 1}}, {9, {4, 1}}, {11, {4, 3}}, {12, {4, 4}},  // just past the
                                                             // last byte
  };
  for (const auto& [offset, want] : cases) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    TextPosition got = PositionOf(text, offset);
    EXPECT_EQ(got.line, want.line);
    EXPECT_EQ(got.column, want.column);
  }
}

TEST(ReadJson, LimitsTheNesting) {
  auto nested = [](int levels) {
    return std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']');
  };
  JsonValue value;
  EXPECT_EQ(Read(nested(kMaxCatalogueDepth), &value), JsonError::kNone);
  EXPECT_EQ(CheckJson(nested(kMaxCatalogueDepth), kMaxCatalogueDepth),
            JsonError::kNone);
  EXPECT_EQ(CheckJson(nested(kMaxCatalogueDepth + 1), kMaxCatalogueDepth),
            JsonError::kTooDeep);
  EXPECT_EQ(Read(nested(kMaxCatalogueDepth + 1), &value), JsonError::kTooDeep);
  std::string objects;
  for (int i = 0; i < kMaxCatalogueDepth + 1; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kMaxCatalogueDepth + 1, '}');
  EXPECT_EQ(Read(objects, &value), JsonError::kTooDeep);
  // Far deeper texts, closed or not, are refused without using up the stack.
  EXPECT_EQ(Read(std::string(100000, '['), &value), JsonError::kTooDeep);
  EXPECT_EQ(Read(nested(100000), &value), JsonError::kTooDeep);
  EXPECT_EQ(Read(std::string(100000, '[') + "x", &value), JsonError::kTooDeep);
}

}  // namespace
}  // namespace json

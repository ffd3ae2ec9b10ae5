/*
 * Tests that decoding, checking and messages agree on which texts are catalogues, and that
 * encoding gives exact bytes. Small helpers turn text into a table and back, so most cases compare
 * whole texts. Fixed examples pin the layout, the escapes and the error places; generated
 * catalogues then test that reading and writing undo each other.
 */
#include "catalog/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_writer.h"
#include "tests/support/test_support.h"

namespace catalog {
namespace {

using test_support::Generator;

// Decodes `text` into a table, failing the test when it is no catalogue.
CatalogueTable Table(std::string_view text) {
  std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
  EXPECT_TRUE(decoded.has_value()) << text;
  // EXPECT_TRUE does not stop the test, so a rejected text goes on as an empty table instead of
  // dereferencing an empty optional.
  return ToCatalogueTable(decoded ? std::move(*decoded) : json::JsonObject{});
}

// Everything here passes through the decoder, so records are written as JsonValue, in the order
// the decoder gives their members, and not as Tools.
std::string Reencode(std::string_view text) {
  return EncodeCatalogue(Table(text));
}

// Each text goes through both forms of DecodeCatalogue and through CheckCatalogue, which must all
// agree; a change to the error mapping in one of them alone fails here.
TEST(DecodeCatalogue, TellsCataloguesFromOtherTexts) {
  const std::pair<std::string, CatalogueProblem> cases[] = {
      {"{}", CatalogueProblem::kNone},
      {" {\"a\": 1} \r\n", CatalogueProblem::kNone},
      {"", CatalogueProblem::kBlank},
      {" \t\r\n", CatalogueProblem::kBlank},
      {"null", CatalogueProblem::kNotObject},
      {"[]", CatalogueProblem::kNotObject},
      {"\"a\"", CatalogueProblem::kNotObject},
      {"12", CatalogueProblem::kNotObject},
      {"true", CatalogueProblem::kNotObject},
      {"{\"a\": {\"Type\": \"x\"", CatalogueProblem::kInvalid},  // cut short
      {"\xEF\xBB\xBF{}", CatalogueProblem::kInvalid},
      {"{} {}", CatalogueProblem::kInvalid},
      {std::string(100000, '['), CatalogueProblem::kTooDeep},
  };
  for (const auto& [text, problem] : cases) {
    // Cut to 40 bytes because one of the cases is 100,000 brackets long.
    SCOPED_TRACE("text: " + text.substr(0, 40));
    CatalogueProblem got = CatalogueProblem::kNone;
    std::optional<json::JsonObject> decoded = DecodeCatalogue(text, &got);
    EXPECT_EQ(got, problem);
    EXPECT_EQ(decoded.has_value(), problem == CatalogueProblem::kNone);
    EXPECT_EQ(DecodeCatalogue(text).has_value(), decoded.has_value());
    EXPECT_EQ(CheckCatalogue(text), problem);
  }
}

TEST(NoCatalogueMessage, NamesThePlaceOrTheKindOfTheText) {
  // Columns count bytes from 1. In the second case the string "T" begins at offset 14, where a
  // colon was due, hence column 15. The unterminated string is eight bytes long and is reported
  // one past its end, at column 9. With 1,001 opening brackets, the last is the first beyond the
  // limit of 1,000.
  const std::pair<std::string, std::string> cases[] = {
      {"{\n \"a\": {},\n}", "cat.json:3:1: expected a member name after \",\""},
      {"{\"a\": {\"Type\" \"T\"}}",
       "cat.json:1:15: expected \":\" after a member name"},
      {"{\"a\": \"T", "cat.json:1:9: unterminated string"},
      {"[" + std::string(1000, '[') + std::string(1001, ']'),
       "cat.json:1:1001: nested deeper than 1000 levels"},
      {"{}\r\n{}", "cat.json:2:1: unexpected text after the top-level value"},
      {"\xEF\xBB\xBF{}", "cat.json:1:1: a byte-order mark is not allowed"},
      {"{\"a\": \"\\q\"}", "cat.json:1:9: invalid escape"},
      {"{\"a\": \"\x01\"}", "cat.json:1:8: control character in a string"},
      {"{\"a\": ]}", "cat.json:1:7: expected a value"},
      {"{\"a\": ", "cat.json:1:7: unexpected end of the text"},
      {"[{}]", "cat.json: the top level is not an object"},
      {" 12 ", "cat.json: the top level is not an object"},
      {"", ""},
      {" \n", ""},
      {"{}", ""},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE("text: " + text.substr(0, 40));
    EXPECT_EQ(NoCatalogueMessage("cat.json", text), message);
  }
}

TEST(EncodeCatalogue, WritesAStoredEntryAsSevenLines) {
  CatalogueTable table;
  // An empty name is a valid name, and empty fields are still written, not left out.
  SetEntry(&table, "", Tools{});
  EXPECT_EQ(EncodeCatalogue(table),
            "{\n"
            " \"\": {\n"
            "  \"Type\": \"\",\n"
            "  \"Data\": \"\",\n"
            "  \"Method\": \"\"\n"
            " }\n"
            "}");
  EXPECT_EQ(EncodeCatalogue({}), "{}");
}

// The top level spelt out (catalogue_layout.h) is the writer's layout of
// an object.
TEST(EncodeCatalogue, LaysOutTheTopLevelAsTheWriterLaysOutAnObject) {
  // The third text has its names out of order, so that both ways of writing are also compared on
  // members the decoder has put in order.
  for (const char* text :
       {"{}", "{\"a\": 1}", "{\"b\": [], \"a\": {\"x\": {}}, \"c\": \"\"}"}) {
    std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    std::string written;
    // Depth 0, since the whole object is written here; EncodeCatalogue writes only the values of
    // its entries, at depth 1.
    json::AppendJsonValue(&written, json::JsonValue(*decoded), 0);
    EXPECT_EQ(EncodeCatalogue(ToCatalogueTable(*decoded)), written) << text;
  }
}

TEST(EncodeCatalogue, EscapesAmpersandsOfAManualRowAndReadsThemBack) {
  const std::string row =
      "| [tool](https://example.com) | It's a tool | "
      "![](https://img.shields.io/static/"
      "v1?label=&message=it%27s+not+github&color=555) "
      "![](https://img.shields.io/static/"
      "v1?label=&message=it%27s+not+github&color=555) |";
  CatalogueTable table;
  SetEntry(&table, "tool", Tools{"Scanner", row, "XSS"});
  std::string text = EncodeCatalogue(table);
  // The doubled backslashes stand for one in the text: the file holds the six characters of the
  // escape, not an ampersand.
  EXPECT_NE(text.find("label=\\u0026message=it%27s+not+github\\u0026color"),
            std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  // The apostrophe, unlike the ampersand, is written as it stands.
  EXPECT_NE(text.find("It's a tool"), std::string::npos);
  std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
  ASSERT_TRUE(decoded);
  const json::JsonValue* entry = json::FindMember(*decoded, "tool");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->AsObject(), nullptr);
  // Reading undoes the escapes, so the row comes back byte for byte.
  EXPECT_EQ(*json::FindMember(*entry->AsObject(), "Data"),
            json::JsonValue(row));
}

// One text gathers what a hand edit may bring: tabs, CRLF, names out of order, a repeated name and
// odd number forms. The second "b" wins over the first, "a" moves to the front and the final line
// end goes. 1.0 becomes 1, 0.0000001 becomes 1e-7, and 1e400, beyond the range of a double,
// becomes null.
TEST(EncodeCatalogue, RewritesAHandEditedFileInTheWritersLayout) {
  const std::string hand =
      "{\r\n\t\"b\" : {\"Type\":\"t\",\r\n\t\t\"Method\":\"m\", "
      "\"Data\":\"d\"},\r\n"
      "\t\"a\":{\"n\":[1.0, 1e21, 0.0000001, 1e400, 2.50]},\r\n"
      "\t\"b\": {\"Data\": \"last\", \"Method\": \"\", \"Type\": "
      "\"\"}\r\n}\r\n";
  EXPECT_EQ(Reencode(hand),
            "{\n"
            " \"a\": {\n"
            "  \"n\": [\n"
            "   1,\n"
            "   1e+21,\n"
            "   1e-7,\n"
            "   null,\n"
            "   2.5\n"
            "  ]\n"
            " },\n"
            " \"b\": {\n"
            "  \"Data\": \"last\",\n"
            "  \"Method\": \"\",\n"
            "  \"Type\": \"\"\n"
            " }\n"
            "}");
}

TEST(SetEntry, AddsInOrderAndReplacesInPlace) {
  CatalogueTable table = Table(
      R"({"b": {"Type": "t", "Data": "d", "Method": "m"}, "d": "other shape",)"
      R"( "e": {"x": [1, {"y": null}]}})");
  // The table holds "b", "d" and "e" here. "c" has to go in the middle, the empty name before all
  // others, and "d" takes the place of a value that is no record.
  SetEntry(&table, "c", Tools{"T", "D", "M"});
  SetEntry(&table, "", Tools{"", "first", ""});
  SetEntry(&table, "d", Tools{"T2", "D2", "M2"});  // a string replaced whole
  std::vector<std::string> names;
  for (const CatalogueEntry& entry : table) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"", "b", "c", "d", "e"}));
  // "d" has moved from index 1 to 3, behind the two entries added before it.
  EXPECT_EQ(std::get<Tools>(table[3].second), (Tools{"T2", "D2", "M2"}));
  // Both member orders show in one text: "b", still as read, has Data, Method, Type, while the
  // entries just set have Type, Data, Method.
  EXPECT_EQ(
      EncodeCatalogue(table),
      "{\n"
      " \"\": {\n  \"Type\": \"\",\n  \"Data\": \"first\",\n  \"Method\": "
      "\"\"\n },\n"
      " \"b\": {\n  \"Data\": \"d\",\n  \"Method\": \"m\",\n  \"Type\": "
      "\"t\"\n },\n"
      " \"c\": {\n  \"Type\": \"T\",\n  \"Data\": \"D\",\n  \"Method\": "
      "\"M\"\n },\n"
      " \"d\": {\n  \"Type\": \"T2\",\n  \"Data\": \"D2\",\n  \"Method\": "
      "\"M2\"\n },\n"
      " \"e\": {\n  \"x\": [\n   1,\n   {\n    \"y\": null\n   }\n  ]\n }\n"
      "}");
  // "b" still holds a decoded value, so this replaces one alternative of the variant with the
  // other; the count must stay at five.
  SetEntry(&table, "b", Tools{"new", "row", "way"});
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(table[1].first, "b");
  EXPECT_EQ(std::get<Tools>(table[1].second), (Tools{"new", "row", "way"}));
}

// What a table reads back as when all its strings are valid UTF-8.
json::JsonObject ExpectedDecoding(const CatalogueTable& table) {
  json::JsonObject object;
  for (const auto& [name, value] : table) {
    if (const Tools* tools = std::get_if<Tools>(&value)) {
      // The members stand in byte order of their names, as the decoder returns them, although the
      // encoder wrote Type first.
      object.emplace_back(name, json::JsonObject{{"Data", tools->data},
                                                 {"Method", tools->method},
                                                 {"Type", tools->type}});
    } else {
      object.emplace_back(name, std::get<json::JsonValue>(value));
    }
  }
  return object;
}

// Runs 300 seeds with valid strings and the same 300 with invalid UTF-8. The trace names the seed,
// so that a failing catalogue can be made again.
TEST(EncodeCatalogue, RoundTripsGeneratedCatalogues) {
  for (bool invalid_utf8 : {false, true}) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) +
                   (invalid_utf8 ? ", invalid UTF-8" : ""));
      Generator gen(seed, invalid_utf8);
      CatalogueTable table = gen.Catalogue();
      std::string text = EncodeCatalogue(table);
      ASSERT_NE(text.back(), '\n');
      std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
      ASSERT_TRUE(decoded) << text;
      // Invalid bytes do not survive the first writing, so the decoded strings can be compared
      // with the table only when all were valid. The number of entries must match in both cases.
      if (!invalid_utf8) {
        EXPECT_EQ(*decoded, ExpectedDecoding(table));
      }
      EXPECT_EQ(decoded->size(), table.size());
      // Invalid bytes written as \ufffd read back as U+FFFD, which is then
      // written as it is: from the second text on, nothing changes.
      std::string again = EncodeCatalogue(ToCatalogueTable(*decoded));
      std::optional<json::JsonObject> redecoded = DecodeCatalogue(again);
      ASSERT_TRUE(redecoded);
      // Has to come before the next check, which moves `redecoded` away.
      EXPECT_EQ(*redecoded, *decoded);
      EXPECT_EQ(EncodeCatalogue(ToCatalogueTable(std::move(*redecoded))),
                again);
    }
  }
}

}  // namespace
}  // namespace catalog

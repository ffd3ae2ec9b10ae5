#include "catalog/catalogue.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace catalog {
namespace {

// Decodes `text` into a table, failing the test when it is no catalogue.
CatalogueTable Table(std::string_view text) {
  std::optional<JsonObject> decoded = decodeCatalogue(text);
  EXPECT_TRUE(decoded.has_value()) << text;
  return ToCatalogueTable(decoded ? std::move(*decoded) : JsonObject{});
}

std::string Reencode(std::string_view text) {
  return encodeCatalogue(Table(text));
}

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
    SCOPED_TRACE("text: " + text.substr(0, 40));
    CatalogueProblem got = CatalogueProblem::kNone;
    std::optional<JsonObject> decoded = decodeCatalogue(text, &got);
    EXPECT_EQ(got, problem);
    EXPECT_EQ(decoded.has_value(), problem == CatalogueProblem::kNone);
    EXPECT_EQ(decodeCatalogue(text).has_value(), decoded.has_value());
  }
}

TEST(EncodeCatalogue, WritesAStoredEntryAsSevenLines) {
  CatalogueTable table;
  SetEntry(&table, "", Tools{});
  EXPECT_EQ(encodeCatalogue(table),
            "{\n"
            " \"\": {\n"
            "  \"Type\": \"\",\n"
            "  \"Data\": \"\",\n"
            "  \"Method\": \"\"\n"
            " }\n"
            "}");
  EXPECT_EQ(encodeCatalogue({}), "{}");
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
  std::string text = encodeCatalogue(table);
  EXPECT_NE(text.find("label=\\u0026message=it%27s+not+github\\u0026color"),
            std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  EXPECT_NE(text.find("It's a tool"), std::string::npos);
  std::optional<JsonObject> decoded = decodeCatalogue(text);
  ASSERT_TRUE(decoded);
  const JsonValue* entry = FindMember(*decoded, "tool");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->AsObject(), nullptr);
  EXPECT_EQ(*FindMember(*entry->AsObject(), "Data"), JsonValue(row));
}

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
  SetEntry(&table, "c", Tools{"T", "D", "M"});
  SetEntry(&table, "", Tools{"", "first", ""});
  SetEntry(&table, "d", Tools{"T2", "D2", "M2"});  // a string replaced whole
  std::vector<std::string> names;
  for (const CatalogueEntry& entry : table) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"", "b", "c", "d", "e"}));
  EXPECT_EQ(std::get<Tools>(table[3].second), (Tools{"T2", "D2", "M2"}));
  EXPECT_EQ(
      encodeCatalogue(table),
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
  SetEntry(&table, "b", Tools{"new", "row", "way"});
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(table[1].first, "b");
  EXPECT_EQ(std::get<Tools>(table[1].second), (Tools{"new", "row", "way"}));
}

// Random catalogues whose strings are biased towards what needs care:
// escapes, controls, multi-byte UTF-8, line-separator lookalikes and, when
// allowed, bytes that are not valid UTF-8.
class Generator {
 public:
  Generator(unsigned seed, bool invalid_utf8)
      : rng_(seed), invalid_utf8_(invalid_utf8) {}

  std::string Bytes() {
    static const char* const kValid[] = {"a",
                                         "Z",
                                         " ",
                                         "\"",
                                         "\\",
                                         "/",
                                         "<",
                                         ">",
                                         "&",
                                         "'",
                                         "|",
                                         "\n",
                                         "\r",
                                         "\t",
                                         "\x01",
                                         "\x1b",
                                         "\x7f",
                                         "\xC3\xA9",
                                         "\xE2\x80\xA8",
                                         "\xE2\x80\xA9",
                                         "\xF0\x9F\x98\x80",
                                         "\xEF\xBF\xBD",
                                         "\\u0026",
                                         "{",
                                         "]",
                                         ""};
    static const char* const kInvalid[] = {"\x80",     "\xFF",
                                           "\xC0\xAF", "\xED\xA0\x80",
                                           "\xE2\x82", "\xF4\x90\x80\x80"};
    std::string s;
    for (int i = Pick(12); i > 0; --i) {
      if (invalid_utf8_ && Pick(5) == 0) {
        s += kInvalid[Pick(std::size(kInvalid))];
        if (Pick(3) == 0) s.push_back(static_cast<char>(Pick(256)));
      } else {
        s += kValid[Pick(std::size(kValid))];
        if (Pick(4) == 0) s.push_back(static_cast<char>(Pick(128)));
      }
    }
    return s;
  }

  JsonValue Value(int depth) {
    switch (Pick(depth > 4 ? 5 : 7)) {
      case 0:
        return nullptr;
      case 1:
        return Pick(2) == 0;
      case 2: {
        static const double kNumbers[] = {
            0.0,  -0.0,   1.0,           -2.5,   1e21,
            1e-7, 1.5e-7, 123456789.125, 5e-324, 1.7976931348623157e308};
        if (Pick(2) == 0)
          return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
        return kNumbers[Pick(std::size(kNumbers))];
      }
      case 3:
      case 4:
        return Bytes();
      case 5: {
        JsonArray array;
        for (int i = Pick(4); i > 0; --i) array.push_back(Value(depth + 1));
        return array;
      }
      default: {
        std::map<std::string, JsonValue> members;  // sorted, each name once
        for (int i = Pick(4); i > 0; --i) members[Bytes()] = Value(depth + 1);
        return JsonObject(members.begin(), members.end());
      }
    }
  }

  CatalogueTable Catalogue() {
    CatalogueTable table;
    for (int i = Pick(8); i > 0; --i) {
      std::string name = Bytes();
      if (Pick(2) == 0) {
        SetEntry(&table, name, Tools{Bytes(), Bytes(), Bytes()});
        continue;
      }
      auto it =
          std::lower_bound(table.begin(), table.end(), name,
                           [](const CatalogueEntry& e, const std::string& n) {
                             return e.first < n;
                           });
      if (it == table.end() || it->first != name)
        table.emplace(it, name, Value(2));
    }
    return table;
  }

  int Pick(size_t n) { return static_cast<int>(rng_() % n); }

 private:
  std::mt19937 rng_;
  bool invalid_utf8_;
};

// What a table reads back as when all its strings are valid UTF-8.
JsonObject ExpectedDecoding(const CatalogueTable& table) {
  JsonObject object;
  for (const auto& [name, value] : table) {
    if (const Tools* tools = std::get_if<Tools>(&value)) {
      object.emplace_back(name, JsonObject{{"Data", tools->Data},
                                           {"Method", tools->Method},
                                           {"Type", tools->Type}});
    } else {
      object.emplace_back(name, std::get<JsonValue>(value));
    }
  }
  return object;
}

TEST(EncodeCatalogue, RoundTripsGeneratedCatalogues) {
  for (bool invalid_utf8 : {false, true}) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) +
                   (invalid_utf8 ? ", invalid UTF-8" : ""));
      Generator gen(seed, invalid_utf8);
      CatalogueTable table = gen.Catalogue();
      std::string text = encodeCatalogue(table);
      ASSERT_NE(text.back(), '\n');
      std::optional<JsonObject> decoded = decodeCatalogue(text);
      ASSERT_TRUE(decoded) << text;
      if (!invalid_utf8) {
        EXPECT_EQ(*decoded, ExpectedDecoding(table));
      }
      EXPECT_EQ(decoded->size(), table.size());
      // Invalid bytes written as \ufffd read back as U+FFFD, which is then
      // written as it is: from the second text on, nothing changes.
      std::string again = encodeCatalogue(ToCatalogueTable(*decoded));
      std::optional<JsonObject> redecoded = decodeCatalogue(again);
      ASSERT_TRUE(redecoded);
      EXPECT_EQ(*redecoded, *decoded);
      EXPECT_EQ(encodeCatalogue(ToCatalogueTable(std::move(*redecoded))),
                again);
    }
  }
}

}  // namespace
}  // namespace catalog

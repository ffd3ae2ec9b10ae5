#include "catalog/member_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/catalogue_view.h"

namespace catalog {
namespace {

// A member name of the top level, decoded, and where it stands.
struct MemberPlace {
  std::string name;
  json::TextPosition position;
};

// The places that the in-place reader finds in `text`, whether it takes the
// text or not, as the names of the top level in text order: each entry's
// last occurrence and the earlier ones, named as DecodeCatalogue names the
// entries.
std::vector<MemberPlace> TopLevelMemberPlaces(std::string text) {
  std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
  InPlaceRecords view;
  EntryPlaces places;
  ViewCatalogue(&text, &view, &places);
  std::vector<MemberPlace> all;
  if (!decoded) {
    EXPECT_TRUE(places.last.empty() && places.earlier.empty());
    return all;
  }
  EXPECT_EQ(places.last.size(), decoded->size());
  if (places.last.size() != decoded->size()) return all;
  for (size_t i = 0; i < places.last.size(); ++i) {
    all.push_back({(*decoded)[i].first, places.last[i]});
  }
  for (const EntryPlaces::Earlier& earlier : places.earlier) {
    EXPECT_LT(earlier.entry, decoded->size());
    if (earlier.entry >= decoded->size()) continue;
    all.push_back({(*decoded)[earlier.entry].first, earlier.position});
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return std::pair(a.position.line, a.position.column) <
           std::pair(b.position.line, b.position.column);
  });
  return all;
}

struct Place {
  std::string name;
  size_t line;
  size_t column;
};

struct PlacesCase {
  const char* label;
  std::string text;
  std::vector<Place> places;
};

TEST(TopLevelMemberPlacesTest, Table) {
  const PlacesCase cases[] = {
      {"empty object", "{}", {}},
      {"catalogue layout",
       "{\n \"a\": {\n  \"Type\": \"x\"\n },\n \"b\": 1\n}",
       {{"a", 2, 2}, {"b", 5, 2}}},
      {"nested names are not top-level",
       "{\"a\":{\"b\":{\"c\":[{\"d\":1}]}},\"e\":[]}",
       {{"a", 1, 2}, {"e", 1, 28}}},
      {"strings holding brackets, commas and quotes",
       "{\"a\":\"{,\\\"}[\", \"b\":\"x\"}",
       {{"a", 1, 2}, {"b", 1, 16}}},
      {"escaped name decoded", "{\"\\u0041\\n\":0}", {{"A\n", 1, 2}}},
      {"escaped line end is no line end",
       "{\"a\":\"\\n\",\n\"b\":0}",
       {{"a", 1, 2}, {"b", 2, 1}}},
      {"repeated name each time",
       "{\"a\":1,\"a\":2}",
       {{"a", 1, 2}, {"a", 1, 8}}},
      {"CR LF and tabs",
       "{\r\n\t\"a\":1,\r\n\t\"b\":2}",
       {{"a", 2, 2}, {"b", 3, 2}}},
      {"invalid UTF-8 in a name", "{\"\xff\":0}", {{"\xEF\xBF\xBD", 1, 2}}},
  };
  for (const PlacesCase& c : cases) {
    std::vector<MemberPlace> got = TopLevelMemberPlaces(c.text);
    ASSERT_EQ(got.size(), c.places.size()) << c.label;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.places[i].name) << c.label << " #" << i;
      EXPECT_EQ(got[i].position.line, c.places[i].line) << c.label << " #" << i;
      EXPECT_EQ(got[i].position.column, c.places[i].column)
          << c.label << " #" << i;
    }
  }
}

// Each place is that of the name's quotation mark, in the text that the
// writer makes of awkward names and values.
TEST(TopLevelMemberPlacesTest, AgreesWithTheWriterAndTheDecoder) {
  CatalogueTable table;
  const char* names[] = {"", "a\"b", "{,}", "line\nend", "\xff", "z"};
  for (const char* name : names) {
    json::JsonObject nested = {
        {"k",
         json::JsonValue(json::JsonArray{
             json::JsonValue("\",{["), json::JsonValue(json::JsonObject{})})}};
    table.emplace_back(name, json::JsonValue(std::move(nested)));
  }
  table.emplace_back("tools", Tools{"T", "| T/M | [x](y) |", "M"});
  std::sort(table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = EncodeCatalogue(table);
  std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
  ASSERT_TRUE(decoded.has_value());
  std::vector<MemberPlace> places = TopLevelMemberPlaces(text);
  ASSERT_EQ(places.size(), decoded->size());
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].name, (*decoded)[i].first) << i;
    // Back from line and column to the offset: only LF ends a line.
    size_t offset = 0;
    for (size_t line = 1; line < places[i].position.line; ++line) {
      offset = text.find('\n', offset) + 1;
    }
    offset += places[i].position.column - 1;
    ASSERT_LT(offset, text.size()) << i;
    EXPECT_EQ(text[offset], '"') << i;
    EXPECT_EQ(json::PositionOf(text, offset).line, places[i].position.line)
        << i;
  }
}

TEST(TopLevelMemberPlacesTest, CutTextStaysInside) {
  // Not a valid text: only safety is promised.
  for (std::string text : {"{\"a", "{\"a\":\"\\", "{\"a\":{", "\""}) {
    std::vector<MemberPlace> got = TopLevelMemberPlaces(text);
    EXPECT_LE(got.size(), 1u) << text;
  }
}

}  // namespace
}  // namespace catalog

#include "catalog/member_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalog {
namespace {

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

TEST(TopLevelMemberPlacesTest, CutTextStaysInside) {
  // Not a valid text: only safety is promised.
  for (std::string text : {"{\"a", "{\"a\":\"\\", "{\"a\":{", "\""}) {
    std::vector<MemberPlace> got = TopLevelMemberPlaces(text);
    EXPECT_LE(got.size(), 1u) << text;
  }
}

}  // namespace
}  // namespace catalog

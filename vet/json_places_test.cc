#include "vet/json_places.h"

#include <gtest/gtest.h>

#include <string>

namespace vet {
namespace {

using catalog::JsonValue;
using catalog::TextPosition;

::testing::AssertionResult At(const JsonPlaces& places, const JsonValue* value,
                              size_t line, size_t column) {
  if (value == nullptr) return ::testing::AssertionFailure() << "no value";
  TextPosition place = places.Of(*value);
  if (place.line == line && place.column == column) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "at " << place.line << ":" << place.column;
}

TEST(JsonPlacesTest, PlacesMembersAtTheirNamesAndElementsAtTheirStart) {
  const std::string text =
      "{\"repos\": {\n"
      "  \"allow\": [\n"
      "    {\"repo\": \"a/b\"},\n"
      "    7, [true]\n"
      "  ],\n"
      "  \"st\\u0061le\": \"off\",\n"
      "  \"stale\": \"warn\", \"x\": {\"deep\": 1}\n"
      "}, \"cache\": null}";
  JsonValue root;
  ASSERT_EQ(catalog::ReadJson(text, 16, &root), catalog::JsonError::kNone);
  JsonPlaces places(text, root, 16);

  const JsonValue* repos = catalog::FindMember(*root.AsObject(), "repos");
  EXPECT_TRUE(At(places, &root, 1, 1));
  EXPECT_TRUE(At(places, repos, 1, 2));
  EXPECT_TRUE(At(places, catalog::FindMember(*root.AsObject(), "cache"), 8, 4));
  const catalog::JsonObject& members = *repos->AsObject();
  const JsonValue* allow = catalog::FindMember(members, "allow");
  EXPECT_TRUE(At(places, allow, 2, 3));
  const catalog::JsonArray& elements = *allow->AsArray();
  EXPECT_TRUE(At(places, &elements[0], 3, 5));
  EXPECT_TRUE(
      At(places, catalog::FindMember(*elements[0].AsObject(), "repo"), 3, 6));
  EXPECT_TRUE(At(places, &elements[1], 4, 5));
  EXPECT_TRUE(At(places, &elements[2], 4, 8));
  EXPECT_TRUE(At(places, &(*elements[2].AsArray())[0], 4, 9));
  // Of the name given twice (once escaped), the last counts.
  EXPECT_TRUE(At(places, catalog::FindMember(members, "stale"), 7, 3));
  const JsonValue* x = catalog::FindMember(members, "x");
  EXPECT_TRUE(At(places, catalog::FindMember(*x->AsObject(), "deep"), 7, 26));
}

TEST(JsonPlacesTest, AnEarlierMemberOfARepeatedNameLeavesNoTrace) {
  const std::string text = "{\"a\": [1, 2, {\"b\": 3}],\n \"a\": [4]}";
  JsonValue root;
  ASSERT_EQ(catalog::ReadJson(text, 16, &root), catalog::JsonError::kNone);
  JsonPlaces places(text, root, 16);
  const JsonValue* a = catalog::FindMember(*root.AsObject(), "a");
  EXPECT_TRUE(At(places, a, 2, 2));
  EXPECT_TRUE(At(places, &(*a->AsArray())[0], 2, 8));
}

}  // namespace
}  // namespace vet

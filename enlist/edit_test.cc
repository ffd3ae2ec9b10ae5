#include "enlist/edit.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json_value.h"
#include "row/compose.h"

namespace enlist {
namespace {

constexpr char kHost[] = "github.com";
constexpr char kBadges[] = "https://badges.test";

json::JsonValue Record(const std::string& type, const std::string& data,
                       const std::string& method) {
  // In name order, as decoding gives them.
  json::JsonObject members;
  members.emplace_back("Data", json::JsonValue(data));
  members.emplace_back("Method", json::JsonValue(method));
  members.emplace_back("Type", json::JsonValue(type));
  return json::JsonValue(std::move(members));
}

Classification Url(const std::string& value) {
  Classification classified;
  EXPECT_TRUE(ClassifyUrl(value, kHost, &classified).ok());
  return classified;
}

// The row that a new entry with these answers gets.
std::string NewRow(const row::RowFields& fields) {
  Classification link = Url(fields.link);
  return TakesRepositoryRow(link)
             ? row::RepositoryRow(fields, link.url.path, kBadges)
             : row::ManualRow(fields, kBadges);
}

TEST(EditedRecordTest, KeepsWhatIsNotGivenAndComposesTheRowAsNew) {
  const row::RowFields kRepository{"Utility", "Pager", "bat",
                                   "https://github.com/sharkdp/bat",
                                   "A cat: clone"};
  const row::RowFields kManual{"Scanner", "XSS", "tool",
                               "https://example.org/tool", "Finds things"};
  auto with = [](row::RowFields fields, auto change) {
    change(fields);
    return fields;
  };
  const struct {
    const char* name;
    row::RowFields stored;
    EditChanges changes;
    row::RowFields want;
  } kCases[] = {
      {"a description",
       kRepository,
       {.description = "new"},
       with(kRepository, [](row::RowFields& f) { f.description = "new"; })},
      {"a type and a method",
       kManual,
       {.type = "Fuzzer", .method = "M"},
       with(kManual,
            [](row::RowFields& f) {
              f.type = "Fuzzer";
              f.method = "M";
            })},
      {"a link of the code host: the repository layout",
       kManual,
       {.url = Url("https://u:pw@github.com/o/tool")},
       with(kManual,
            [](row::RowFields& f) { f.link = "https://github.com/o/tool"; })},
      {"a link elsewhere: the manual layout",
       kRepository,
       {.url = Url("https://bat.example/")},
       with(kRepository,
            [](row::RowFields& f) { f.link = "https://bat.example/"; })},
      {"a new name",
       kRepository,
       {.name = "batcat"},
       with(kRepository, [](row::RowFields& f) { f.name = "batcat"; })},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    catalog::Tools record;
    base::Status status = EditedRecord(
        c.stored.name, Record(c.stored.type, NewRow(c.stored), c.stored.method),
        c.changes, kHost, kBadges, &record);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(record,
              (catalog::Tools{c.want.type, NewRow(c.want), c.want.method}));
  }
}

TEST(EditedRecordTest, AnUnreadableRowNeedsTheLinkAndTheDescription) {
  const json::JsonValue kValues[] = {
      Record("T", "| T/M | [hand](https://x.org) | by hand |", "M"),
      Record("T",
             "| T/M | [other](https://x.org) | d | ![](b/github/stars) "
             "| ![](b/github/languages/top) |",
             "M"),
      json::JsonValue("not a record"),
  };
  for (const json::JsonValue& value : kValues) {
    catalog::Tools record;
    EXPECT_EQ(EditedRecord("hand", value, {.description = "d"}, kHost, kBadges,
                           &record)
                  .message(),
              "the row of \"hand\" cannot be read; give -url and -desc");
    EXPECT_EQ(EditedRecord("hand", value, {.url = Url("https://x.org/h")},
                           kHost, kBadges, &record)
                  .message(),
              "the row of \"hand\" cannot be read; give -url and -desc");
  }
  catalog::Tools record;
  ASSERT_TRUE(EditedRecord("hand", kValues[0],
                           {.url = Url("https://x.org/h"), .description = "d"},
                           kHost, kBadges, &record)
                  .ok());
  EXPECT_EQ(
      record,
      (catalog::Tools{
          "T",
          row::ManualRow({"T", "M", "hand", "https://x.org/h", "d"}, kBadges),
          "M"}));
  // A value that is no record has no type or method to keep.
  ASSERT_TRUE(EditedRecord("hand", kValues[2],
                           {.url = Url("https://x.org/h"), .description = "d"},
                           kHost, kBadges, &record)
                  .ok());
  EXPECT_EQ(record.type, "");
  EXPECT_EQ(record.method, "");
}

TEST(ChangedFieldsTest, NamesTheFieldsGivenInRowOrderButTheName) {
  EXPECT_EQ(ChangedFields({.name = "n"}), "");
  EXPECT_EQ(ChangedFields({.description = "d", .type = "t"}),
            "description, type");
  EXPECT_EQ(ChangedFields({.url = Classification(),
                           .name = "n",
                           .description = "d",
                           .type = "t",
                           .method = "m"}),
            "link, description, type, method");
}

}  // namespace
}  // namespace enlist

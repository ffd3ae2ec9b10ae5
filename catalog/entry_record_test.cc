#include "catalog/entry_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_reader.h"

namespace catalog {
namespace {

TEST(ReadEntryRecord, TakesARecordOfStringsAndWordsEachFault) {
  struct Case {
    const char* value;
    std::vector<std::string> faults;  // none for a record
  };
  const Case cases[] = {
      {R"({"Type": "t", "Data": "d", "Method": "m", "More": 1})", {}},
      {R"([])", {"is not an object"}},
      {R"("Type")", {"is not an object"}},
      {R"({})", {"has no Type", "has no Data", "has no Method"}},
      {R"({"Method": "m", "Type": 1})",
       {"Type is not a string", "has no Data"}},
      {R"({"Type": "t", "Data": null, "Method": {}})",
       {"Data is not a string", "Method is not a string"}},
  };
  for (const Case& c : cases) {
    json::JsonValue value;
    ASSERT_EQ(json::ReadJson(c.value, 10, &value), json::JsonError::kNone)
        << c.value;
    EntryView entry{"name", "x", "y", "z"};
    std::vector<std::string> faults;
    bool record = ReadEntryRecord(value, &entry, &faults);
    EXPECT_EQ(record, c.faults.empty()) << c.value;
    EXPECT_EQ(faults, c.faults) << c.value;
    EXPECT_EQ(ReadEntryRecord(value, &entry), record) << c.value;
    const EntryView expected = record ? EntryView{"name", "t", "d", "m"}
                                      : EntryView{"name", "x", "y", "z"};
    EXPECT_TRUE(entry == expected) << c.value;
  }
}

TEST(ReadRecordData, TakesAnyObjectWithData) {
  struct Case {
    const char* value;
    bool read;
    EntryView read_as;  // when read
  };
  const Case cases[] = {
      {R"({"Type": "t", "Data": "d", "Method": "m"})",
       true,
       {"name", "t", "d", "m"}},
      {R"({"Data": "d"})", true, {"name", "", "d", ""}},
      {R"({"Type": 1, "Data": "d", "Method": null})",
       true,
       {"name", "", "d", ""}},
      {R"({"Type": "t", "Method": "m"})", false, {}},
      {R"({"Type": "t", "Data": 2, "Method": "m"})", false, {}},
      {R"(["Data"])", false, {}},
  };
  for (const Case& c : cases) {
    json::JsonValue value;
    ASSERT_EQ(json::ReadJson(c.value, 10, &value), json::JsonError::kNone)
        << c.value;
    EntryView entry{"name", "x", "y", "z"};
    EXPECT_EQ(ReadRecordData(value, &entry), c.read) << c.value;
    const EntryView expected =
        c.read ? c.read_as : EntryView{"name", "x", "y", "z"};
    EXPECT_TRUE(entry == expected) << c.value;
  }
}

TEST(RecordFieldIndex, NamesTheViewOfEachMember) {
  for (size_t i = 0; i < std::size(kRecordFields); ++i) {
    EXPECT_EQ(RecordFieldIndex(kRecordFields[i]), static_cast<int>(i));
  }
  EXPECT_EQ(RecordFieldIndex("type"), -1);
  EXPECT_EQ(RecordFieldIndex(""), -1);
}

}  // namespace
}  // namespace catalog

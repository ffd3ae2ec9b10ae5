#ifndef TESTS_SUPPORT_CATALOGUE_VIEW_CHECK_H_
#define TESTS_SUPPORT_CATALOGUE_VIEW_CHECK_H_

// What ViewCatalogue has to give for a text, told from what DecodeCatalogue
// makes of it; for the tests and the fuzz target.

#include <optional>
#include <string>
#include <vector>

#include "catalog/catalogue_view.h"
#include "json/json_value.h"

namespace test_support {

// The entries of `decoded`, a catalogue that DecodeCatalogue gave, as views
// of its strings, when each entry is an object all of whose members are
// strings, Type, Data and Method among them; std::nullopt otherwise.
inline std::optional<std::vector<catalog::EntryView>> RecordsOf(
    const json::JsonObject& decoded) {
  std::vector<catalog::EntryView> records;
  for (const auto& [name, value] : decoded) {
    const json::JsonObject* record = value.AsObject();
    if (record == nullptr) return std::nullopt;
    for (const json::JsonMember& member : *record) {
      if (member.second.AsString() == nullptr) return std::nullopt;
    }
    const json::JsonValue* type = json::FindMember(*record, "Type");
    const json::JsonValue* data = json::FindMember(*record, "Data");
    const json::JsonValue* method = json::FindMember(*record, "Method");
    if (type == nullptr || data == nullptr || method == nullptr) {
      return std::nullopt;
    }
    records.push_back(catalog::EntryView{
        name, *type->AsString(), *data->AsString(), *method->AsString()});
  }
  return records;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_CATALOGUE_VIEW_CHECK_H_

#ifndef CATALOG_CATALOGUE_VIEW_CHECK_H_
#define CATALOG_CATALOGUE_VIEW_CHECK_H_

// What ViewCatalogue has to give for a text, told from what decodeCatalogue
// makes of it; for the tests and the fuzz target.

#include <optional>
#include <string>
#include <vector>

#include "catalog/catalogue_view.h"
#include "catalog/json_value.h"

namespace catalog::testing {

// The entries of `decoded`, a catalogue that decodeCatalogue gave, as views
// of its strings, when each entry is an object all of whose members are
// strings, Type, Data and Method among them; std::nullopt otherwise.
inline std::optional<std::vector<EntryView>> RecordsOf(
    const JsonObject& decoded) {
  std::vector<EntryView> records;
  for (const auto& [name, value] : decoded) {
    const JsonObject* record = value.AsObject();
    if (record == nullptr) return std::nullopt;
    for (const JsonMember& member : *record) {
      if (member.second.AsString() == nullptr) return std::nullopt;
    }
    const JsonValue* type = FindMember(*record, "Type");
    const JsonValue* data = FindMember(*record, "Data");
    const JsonValue* method = FindMember(*record, "Method");
    if (type == nullptr || data == nullptr || method == nullptr) {
      return std::nullopt;
    }
    records.push_back(EntryView{name, *type->AsString(), *data->AsString(),
                                *method->AsString()});
  }
  return records;
}

}  // namespace catalog::testing

#endif  // CATALOG_CATALOGUE_VIEW_CHECK_H_

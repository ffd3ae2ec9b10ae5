#include "catalog/entry_record.h"

#include <iterator>

namespace catalog {

bool ReadEntryRecord(const json::JsonValue& value, EntryView* entry,
                     std::vector<std::string>* faults) {
  const json::JsonObject* record = value.AsObject();
  if (record == nullptr) {
    if (faults != nullptr) faults->push_back("is not an object");
    return false;
  }
  std::string_view fields[std::size(kRecordFields)];
  bool complete = true;
  for (size_t i = 0; i < std::size(kRecordFields); ++i) {
    const json::JsonValue* member = json::FindMember(*record, kRecordFields[i]);
    const std::string* text = member ? member->AsString() : nullptr;
    if (text != nullptr) {
      fields[i] = *text;
      continue;
    }
    complete = false;
    if (faults == nullptr) continue;
    faults->push_back(member == nullptr
                          ? "has no " + std::string(kRecordFields[i])
                          : std::string(kRecordFields[i]) + " is not a string");
  }
  if (!complete) return false;
  for (size_t i = 0; i < std::size(kRecordFields); ++i) {
    entry->*kRecordFieldViews[i] = fields[i];
  }
  return true;
}

}  // namespace catalog

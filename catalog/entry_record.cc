#include "catalog/entry_record.h"

#include <iterator>

namespace catalog {
namespace {

// The member of `record` named kRecordFields[field] when it is a string,
// else null; `*member` is set to the member, or null when there is none.
const std::string* FieldText(const json::JsonObject& record, size_t field,
                             const json::JsonValue** member) {
  *member = json::FindMember(record, kRecordFields[field]);
  return *member ? (*member)->AsString() : nullptr;
}

}  // namespace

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
    const json::JsonValue* member;
    const std::string* text = FieldText(*record, i, &member);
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

bool ReadRecordData(const json::JsonValue& value, EntryView* entry) {
  const json::JsonObject* record = value.AsObject();
  if (record == nullptr) return false;
  const json::JsonValue* member;
  constexpr size_t kData = static_cast<size_t>(RecordFieldIndex(kDataField));
  if (FieldText(*record, kData, &member) == nullptr) {
    return false;
  }
  for (size_t i = 0; i < std::size(kRecordFields); ++i) {
    const std::string* text = FieldText(*record, i, &member);
    entry->*kRecordFieldViews[i] =
        text ? std::string_view(*text) : std::string_view();
  }
  return true;
}

}  // namespace catalog

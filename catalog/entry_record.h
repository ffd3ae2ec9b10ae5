#ifndef CATALOG_ENTRY_RECORD_H_
#define CATALOG_ENTRY_RECORD_H_

// The record of a catalogue entry as the programs publish and check it: an
// object whose Type, Data and Method members are strings. Further members
// are allowed and play no part.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace catalog {

// One catalogue entry whose record holds Type, Data and Method strings, as
// views of the decoded strings.
struct EntryView {
  std::string_view name;
  std::string_view type;
  std::string_view data;
  std::string_view method;

  // Compares the bytes viewed, not where they stand.
  friend bool operator==(const EntryView&, const EntryView&) = default;
};

// The names of a record's members, in the order a store writes them, and
// the view of each in an EntryView.
inline constexpr std::string_view kTypeField = "Type";
inline constexpr std::string_view kDataField = "Data";
inline constexpr std::string_view kMethodField = "Method";
inline constexpr std::string_view kRecordFields[] = {kTypeField, kDataField,
                                                     kMethodField};
inline constexpr std::string_view EntryView::*kRecordFieldViews[] = {
    &EntryView::type, &EntryView::data, &EntryView::method};

// The index in kRecordFields of the member named `name`, or -1. Inline and
// spelt out: the in-place reader asks it of every member of every record,
// and a comparison with each name, whose size and bytes the compiler knows,
// costs no call.
constexpr int RecordFieldIndex(std::string_view name) {
  if (name == kTypeField) return 0;
  if (name == kDataField) return 1;
  if (name == kMethodField) return 2;
  return -1;
}
static_assert(RecordFieldIndex(kRecordFields[0]) == 0 &&
              RecordFieldIndex(kRecordFields[1]) == 1 &&
              RecordFieldIndex(kRecordFields[2]) == 2 &&
              std::size(kRecordFields) == 3);

// Reads `value`, a decoded entry's value, as a record. When it is one,
// returns true and sets the type, data and method of `*entry` to views of
// its strings (its name is left alone). Otherwise returns false, leaves
// `*entry` alone and, when `faults` is not null, appends to it each fault in
// its own words, in this order: "is not an object" alone, or for Type, Data
// and Method in turn "has no <member>" or "<member> is not a string".
bool ReadEntryRecord(const json::JsonValue& value, EntryView* entry,
                     std::vector<std::string>* faults = nullptr);

// Reads `value` as a record in part, for a reader of whatever entry a
// catalogue holds: when it is an object whose Data member is a string,
// returns true and sets the data of `*entry` to a view of it, and its type
// and method to views of the Type and Method members where those are
// strings, else to empty (its name is left alone). Otherwise returns false
// and leaves `*entry` alone.
bool ReadRecordData(const json::JsonValue& value, EntryView* entry);

}  // namespace catalog

#endif  // CATALOG_ENTRY_RECORD_H_

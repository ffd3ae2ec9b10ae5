#ifndef CATALOG_CATALOGUE_LAYOUT_H_
#define CATALOG_CATALOGUE_LAYOUT_H_

// The top level of data.json as the writer lays it out, which a store
// copies where it can and the layout check recognises:
//
//   {
//    "<name>": <value>,
//    "<name>": <value>
//   }
//
// "{", then each entry after kFirstEntryBreak (the first) or
// kEntrySeparator (the others): its name, kNameSeparator and its value
// written at kEntryDepth (AppendJsonValue), the entries in member order;
// then kLastEntryBreak and "}". kEmptyCatalogue for no entries. No line end
// after the closing brace. This is the writer's layout of the top-level
// object, spelt out for those that copy and check it piece by piece.

#include <string_view>

#include "json/json_writer.h"

namespace catalog {

// The nesting at which an entry's value is written.
inline constexpr int kEntryDepth = 1;

inline constexpr std::string_view kEmptyCatalogue = "{}";
inline constexpr std::string_view kFirstEntryBreak =
    json::LineBreak(kEntryDepth);
inline constexpr std::string_view kEntrySeparator =
    json::LineBreak(kEntryDepth, true);
inline constexpr std::string_view kLastEntryBreak = json::LineBreak(0);

}  // namespace catalog

#endif  // CATALOG_CATALOGUE_LAYOUT_H_

#ifndef CATALOG_CATALOGUE_VIEW_H_
#define CATALOG_CATALOGUE_VIEW_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/entry_record.h"
#include "catalog/member_places.h"

namespace catalog {

// Entries of a catalogue read in place: their strings decoded (escapes
// undone, invalid UTF-8 replaced) exactly as DecodeCatalogue decodes them.
struct InPlaceRecords {
  // In ascending byte order of their names, each name once.
  std::vector<EntryView> entries;
  // The strings whose decoded form is longer than their text (each byte that
  // is not valid UTF-8 takes the three bytes of U+FFFD). Their addresses stay
  // the same when the InPlaceRecords is moved.
  std::deque<std::string> spilled;
};

// Reads `*text`, the whole text of data.json, in place, when it is a
// catalogue of records: one valid JSON text (the rules of DecodeCatalogue:
// RFC 8259, optional white space around one value, no byte-order mark, at
// most kMaxCatalogueDepth levels) whose top-level value is an object each of
// whose entries is an object all of whose members are strings, among them
// "Type", "Data" and "Method". As DecodeCatalogue reads it, so of a repeated
// name only the last member counts, at both levels: an entry or a member of
// another shape is no obstacle when a later one of the same name replaces it.
// Further members are read (and so checked) and ignored.
//
// On success returns true and sets `*view`: one EntryView per distinct entry
// name, in ascending unsigned-byte order (a prefix first), with the strings
// that DecodeCatalogue would give, byte for byte. The bytes of `*text` are
// changed (strings decoded where they stand); the views point into `*text`'s
// buffer or into view->spilled, and stay valid while both live and `*text` is
// not resized.
//
// Returns false, and leaves `*text` and `*view` unchanged, for every other
// text: invalid JSON, white space alone, a top level of another kind, or an
// entry that (in its last occurrence) is not such a record: not an object, a
// member that is not a string, a record lacking Type, Data or Method. The
// caller then falls back to DecodeCatalogue. Linear in the size of the text
// when the names stand in order, as the writer puts them.
//
// When `places` is not null and the text is valid JSON whose top level is
// an object, sets `*places` to where the names of its entries stand, the
// entries in member order as DecodeCatalogue gives them: whatever the
// return, since the one scan that reads the entries finds them. Otherwise
// leaves `*places` unchanged.
bool ViewCatalogue(std::string* text, InPlaceRecords* view,
                   EntryPlaces* places = nullptr);

}  // namespace catalog

#endif  // CATALOG_CATALOGUE_VIEW_H_

#ifndef LIST_CATALOGUE_H_
#define LIST_CATALOGUE_H_

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalogue_view.h"
#include "catalog/member_places.h"
#include "json/json_value.h"

namespace list {

// The entries of data.json as tabulate publishes them, or what keeps the
// text from being published.
struct PublishableEntries {
  // In ascending byte order of the names, each name once. The views point
  // into the text given to LoadCatalogue or into the members below, so they
  // last as long as both.
  std::vector<catalog::EntryView> entries;
  // For a text that DecodeCatalogue rejects, the message that names
  // data.json and what is wrong (catalog::NoCatalogueMessage), e.g.
  // "data.json:7:1: expected a member name after \",\""; `entries` and
  // `problems` are then empty. Otherwise empty.
  std::string no_catalogue;
  // One message per other fault, without the file name, in entry-name
  // order, e.g. "entry \"x\": Type is not a string". Empty when the
  // catalogue can be published; `entries` is then empty too.
  std::vector<std::string> problems;

  // What the entries are made of, when not of the text alone.
  catalog::InPlaceRecords view;
  json::JsonObject decoded;
};

// Decodes the text of data.json, in place: `*text` is changed, and must
// neither change nor be resized while the entries are in use. An empty
// text, or one of white space alone, gives no entries and no problems, and
// so does "{}". A text that DecodeCatalogue rejects sets `no_catalogue`.
// Otherwise every entry must be an object whose Type, Data and Method
// members are strings (further members are fine); each entry that is not
// gives one problem naming it. The entries are those DecodeCatalogue gives,
// strings decoded the same way.
//
// When `places` is not null, also sets it, for a text that DecodeCatalogue
// takes, to where the names of its entries stand (catalog::ViewCatalogue),
// found by the scan that reads the entries; for any other text it is left
// unchanged.
PublishableEntries LoadCatalogue(std::string* text,
                                 catalog::EntryPlaces* places = nullptr);

}  // namespace list

#endif  // LIST_CATALOGUE_H_

#ifndef CATALOG_MEMBER_PLACES_H_
#define CATALOG_MEMBER_PLACES_H_

#include <string>
#include <string_view>
#include <vector>

#include "catalog/json_reader.h"

namespace catalog {

// A member name of the top-level object and where it stands.
struct MemberPlace {
  std::string name;       // decoded as decodeCatalogue decodes names
  TextPosition position;  // of the name's opening quotation mark
};

// The names of the top-level members of `text`, a catalogue (CheckCatalogue
// gave kNone), in text order, a repeated name each time it occurs. Of any
// other text, the names that stand before the place where it stops being
// valid JSON. One scan by the library's JSON scanner, linear in the size of
// the text.
std::vector<MemberPlace> TopLevelMemberPlaces(std::string_view text);

}  // namespace catalog

#endif  // CATALOG_MEMBER_PLACES_H_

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

// The names of the top-level members of `text`, which must be one valid JSON
// text whose top-level value is an object (CheckCatalogue gave kNone), in
// text order, a repeated name each time it occurs. For any other text the
// result is unspecified but safe: the walk never reads past the text. One
// pass, linear in the size of the text.
std::vector<MemberPlace> TopLevelMemberPlaces(std::string_view text);

}  // namespace catalog

#endif  // CATALOG_MEMBER_PLACES_H_

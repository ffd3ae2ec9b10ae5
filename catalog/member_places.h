#ifndef CATALOG_MEMBER_PLACES_H_
#define CATALOG_MEMBER_PLACES_H_

#include <cstddef>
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

// Tells the positions of the names of one text as a scan meets them, in
// text order, counting the lines once over the whole text (PositionOf
// counts them anew for each offset).
class PlaceCounter {
 public:
  explicit PlaceCounter(std::string_view text) : text_(text) {}

  // The position of the byte at `offset`, at or after the offset given
  // last, and at most text.size().
  TextPosition PositionAt(size_t offset);

 private:
  std::string_view text_;
  size_t counted_ = 0;  // the lines before this offset are counted
  size_t line_ = 1;
  size_t line_start_ = 0;
};

}  // namespace catalog

#endif  // CATALOG_MEMBER_PLACES_H_

#ifndef CATALOG_MEMBER_PLACES_H_
#define CATALOG_MEMBER_PLACES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/json_reader.h"

namespace catalog {

// Where the names of a catalogue's entries stand in its text, each at its
// opening quotation mark.
struct EntryPlaces {
  // One per entry, in member order (SortKeepingLast: one per name, as
  // DecodeCatalogue and ViewCatalogue give the entries): the place of the
  // name's last occurrence, the one that counts.
  std::vector<json::TextPosition> last;
  // An earlier occurrence of a name given more than once: the index of its
  // entry in `last`, and its place.
  struct Earlier {
    size_t entry = 0;
    json::TextPosition position;
  };
  // In entry order, those of one entry in text order.
  std::vector<Earlier> earlier;
};

// Tells the positions of the names of one text as a scan meets them, in
// text order, counting the lines once over the whole text (PositionOf
// counts them anew for each offset).
class PlaceCounter {
 public:
  explicit PlaceCounter(std::string_view text) : text_(text) {}

  // The position of the byte at `offset`, at or after the offset given
  // last, and at most text.size().
  json::TextPosition PositionAt(size_t offset);

 private:
  std::string_view text_;
  size_t counted_ = 0;  // the lines before this offset are counted
  size_t line_ = 1;
  size_t line_start_ = 0;
};

}  // namespace catalog

#endif  // CATALOG_MEMBER_PLACES_H_

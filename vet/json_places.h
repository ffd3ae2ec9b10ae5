#ifndef VET_JSON_PLACES_H_
#define VET_JSON_PLACES_H_

#include <string_view>
#include <unordered_map>

#include "catalog/json_reader.h"
#include "catalog/json_value.h"

namespace vet {

// Where the members and elements of a JSON value stand in the text it was
// read from, for messages that point at them (a policy file's).
class JsonPlaces {
 public:
  // Finds the places in `text`, a valid JSON text that catalog::ReadJson
  // read into `root` with `max_depth`; `root` must outlive the places and
  // stay unchanged. Of a repeated name, the member that ReadJson kept (the
  // last) is placed. One scan, linear in the size of the text.
  JsonPlaces(std::string_view text, const catalog::JsonValue& root,
             int max_depth);

  // The place of `value`, a value inside `root`: of a member's value, the
  // opening quotation mark of the member's name; of an array element, its
  // first byte. Line 1, column 1 for `root` itself.
  catalog::TextPosition Of(const catalog::JsonValue& value) const;

 private:
  std::unordered_map<const catalog::JsonValue*, catalog::TextPosition> places_;
};

}  // namespace vet

#endif  // VET_JSON_PLACES_H_

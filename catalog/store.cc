#include "catalog/store.h"

namespace catalog {

// Stub: replaced by the real store.
Status checkStorable(const std::string&) { return Status::Ok(); }
Status writeJSON(const std::string&, const std::string&, const std::string&,
                 const std::string&, std::ostream&, const std::string&) {
  return Status::Ok();
}

}  // namespace catalog

// Fuzzes the in-place catalogue reader against the catalogue decoder: what
// ViewCatalogue takes must be what decodeCatalogue gives, what it refuses
// must stay untouched, and it may refuse no catalogue of records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/catalogue_view.h"
#include "tests/support/catalogue_view_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<catalog::JsonObject> decoded = catalog::decodeCatalogue(input);
  std::optional<std::vector<catalog::EntryView>> records;
  if (decoded) records = catalog_test::RecordsOf(*decoded);

  std::string text(input);
  catalog::CatalogueView view;
  if (catalog::ViewCatalogue(&text, &view)) {
    if (!records || view.entries != *records) std::abort();
    // The views must survive a move of the view.
    catalog::CatalogueView moved = std::move(view);
    if (moved.entries != *records) std::abort();
  } else if (text != input || records) {
    std::abort();
  }
  return 0;
}

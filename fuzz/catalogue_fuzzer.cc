// Fuzzes the catalogue codec: whatever decodes must encode to a text that
// decodes to the same catalogue and encodes to the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<catalog::JsonObject> first = catalog::decodeCatalogue(text);
  if (!first) return 0;
  std::string encoded =
      catalog::encodeCatalogue(catalog::ToCatalogueTable(*first));
  std::optional<catalog::JsonObject> second = catalog::decodeCatalogue(encoded);
  if (!second || !(*second == *first)) std::abort();
  std::string again =
      catalog::encodeCatalogue(catalog::ToCatalogueTable(std::move(*second)));
  if (again != encoded) std::abort();
  return 0;
}

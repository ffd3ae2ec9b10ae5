#include "catalog/catalogue.h"

namespace catalog {

// Stub: replaced by the real codec.
std::optional<JsonObject> decodeCatalogue(std::string_view) { return std::nullopt; }
std::string encodeCatalogue(const CatalogueTable&) { return "{}"; }
CatalogueTable ToCatalogueTable(JsonObject) { return {}; }
void SetEntry(CatalogueTable*, std::string, Tools) {}

}  // namespace catalog

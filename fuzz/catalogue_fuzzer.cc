// Fuzzes the catalogue codec: whatever decodes must encode to a text that
// decodes to the same catalogue and encodes to the same text again. The
// check that builds no value must tell what the decoder tells, at the same
// place, every rejected text must get a message, and the scanner's tokens
// of a valid text must make it up with white space, commas and colons.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalogue.h"
#include "json/json_reader.h"
#include "tests/support/json_tokens_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  catalog::CatalogueProblem problem;
  std::optional<json::JsonObject> first =
      catalog::DecodeCatalogue(text, &problem);
  if (catalog::CheckCatalogue(text) != problem) std::abort();
  bool rejected = problem != catalog::CatalogueProblem::kNone &&
                  problem != catalog::CatalogueProblem::kBlank;
  if (catalog::NoCatalogueMessage("f", text).empty() == rejected) std::abort();
  json::JsonValue value;
  json::JsonErrorPlace read;
  json::JsonErrorPlace checked;
  if (json::ReadJson(text, catalog::kMaxCatalogueDepth, &value, &read) !=
          json::CheckJson(text, catalog::kMaxCatalogueDepth, &checked) ||
      read.fault != checked.fault || read.offset != checked.offset) {
    std::abort();
  }
  // What a check of the layout relies on holds for every valid text.
  if (read.fault == json::JsonFault::kNone &&
      !test_support::TokensMakeUpText(text, catalog::kMaxCatalogueDepth)
           .empty()) {
    std::abort();
  }
  if (!first) return 0;
  std::string encoded =
      catalog::EncodeCatalogue(catalog::ToCatalogueTable(*first));
  std::optional<json::JsonObject> second = catalog::DecodeCatalogue(encoded);
  if (!second || !(*second == *first)) std::abort();
  std::string again =
      catalog::EncodeCatalogue(catalog::ToCatalogueTable(std::move(*second)));
  if (again != encoded) std::abort();
  return 0;
}

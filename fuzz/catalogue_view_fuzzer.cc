// Fuzzes the in-place catalogue reader against the catalogue decoder: what
// ViewCatalogue takes must be what decodeCatalogue gives, what it refuses
// must stay untouched, and it may refuse no catalogue of records; the places
// it finds must be those of the catalogue's names, whatever it returns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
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

  std::string again(input);
  catalog::CatalogueView unused;
  std::vector<catalog::MemberPlace> places;
  catalog::ViewCatalogue(&again, &unused, &places);
  if (!decoded) {
    if (!places.empty()) std::abort();
    return 0;
  }
  std::vector<size_t> line_starts = {0, 0};  // by line number, from 1
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n') line_starts.push_back(i + 1);
  }
  std::set<std::string> names;
  for (const catalog::MemberPlace& place : places) {
    if (place.position.line >= line_starts.size()) std::abort();
    size_t offset =
        line_starts[place.position.line] + place.position.column - 1;
    if (offset >= input.size() || input[offset] != '"') std::abort();
    names.insert(place.name);
  }
  std::set<std::string> expected;
  for (const catalog::JsonMember& member : *decoded) {
    expected.insert(member.first);
  }
  if (names != expected) std::abort();
  return 0;
}

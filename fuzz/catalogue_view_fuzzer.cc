// Fuzzes the in-place catalogue reader against the catalogue decoder: what
// ViewCatalogue takes must be what DecodeCatalogue gives, what it refuses
// must stay untouched, and it may refuse no catalogue of records; the places
// it finds must be those of the catalogue's names, whatever it returns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/catalogue_view.h"
#include "tests/support/catalogue_view_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<json::JsonObject> decoded = catalog::DecodeCatalogue(input);
  std::optional<std::vector<catalog::EntryView>> records;
  if (decoded) records = test_support::RecordsOf(*decoded);

  std::string text(input);
  catalog::InPlaceRecords view;
  if (catalog::ViewCatalogue(&text, &view)) {
    if (!records || view.entries != *records) std::abort();
    // The views must survive a move of the view.
    catalog::InPlaceRecords moved = std::move(view);
    if (moved.entries != *records) std::abort();
  } else if (text != input || records) {
    std::abort();
  }

  std::string again(input);
  catalog::InPlaceRecords unused;
  catalog::EntryPlaces places;
  catalog::ViewCatalogue(&again, &unused, &places);
  if (!decoded) {
    if (!places.last.empty() || !places.earlier.empty()) std::abort();
    return 0;
  }
  if (places.last.size() != decoded->size()) std::abort();
  std::vector<size_t> line_starts = {0, 0};  // by line number, from 1
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n') line_starts.push_back(i + 1);
  }
  // Each place is that of a quotation mark; an earlier one of an entry
  // stands before the one that counts.
  auto at_quote = [&](const json::TextPosition& position) {
    if (position.line >= line_starts.size()) return false;
    size_t offset = line_starts[position.line] + position.column - 1;
    return offset < input.size() && input[offset] == '"';
  };
  for (const json::TextPosition& position : places.last) {
    if (!at_quote(position)) std::abort();
  }
  for (const catalog::EntryPlaces::Earlier& earlier : places.earlier) {
    if (earlier.entry >= places.last.size() || !at_quote(earlier.position)) {
      std::abort();
    }
    const json::TextPosition& last = places.last[earlier.entry];
    if (std::pair(earlier.position.line, earlier.position.column) >=
        std::pair(last.line, last.column)) {
      std::abort();
    }
  }
  return 0;
}

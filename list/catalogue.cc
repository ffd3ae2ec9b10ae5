#include "list/catalogue.h"

#include <optional>
#include <utility>

#include "base/quote.h"
#include "catalog/catalogue.h"
#include "catalog/entry_record.h"
#include "catalog/list_files.h"
#include "json/json_reader.h"

namespace list {
namespace {

// The entry's Type, Data and Method, or nullopt after adding to `problems`
// what keeps the entry from being published.
std::optional<catalog::EntryView> CheckEntry(
    const json::JsonMember& entry, std::vector<std::string>* problems) {
  catalog::EntryView view{entry.first, {}, {}, {}};
  std::vector<std::string> faults;
  if (catalog::ReadEntryRecord(entry.second, &view, &faults)) return view;
  for (const std::string& fault : faults) {
    problems->push_back("entry " + base::QuoteForMessage(entry.first) + ": " +
                        fault);
  }
  return std::nullopt;
}

}  // namespace

PublishableEntries LoadCatalogue(std::string* text,
                                 catalog::EntryPlaces* places) {
  PublishableEntries loaded;
  if (json::IsJsonWhiteSpace(*text)) return loaded;
  // The usual catalogue, records of strings alone, is read where it stands;
  // any other text takes the general decoder, which also tells what is
  // wrong with it.
  catalog::EntryPlaces found;
  if (catalog::ViewCatalogue(text, &loaded.view, places ? &found : nullptr)) {
    if (places != nullptr) *places = std::move(found);
    loaded.entries = std::move(loaded.view.entries);
    return loaded;
  }
  std::optional<json::JsonObject> decoded = catalog::DecodeCatalogue(*text);
  if (!decoded) {
    loaded.no_catalogue =
        catalog::NoCatalogueMessage(catalog::kDataJson, *text);
    return loaded;
  }
  if (places != nullptr) *places = std::move(found);
  loaded.decoded = std::move(*decoded);
  for (const json::JsonMember& entry : loaded.decoded) {
    if (auto view = CheckEntry(entry, &loaded.problems)) {
      loaded.entries.push_back(*view);
    }
  }
  if (!loaded.problems.empty()) loaded.entries.clear();
  return loaded;
}

}  // namespace list

#include "readme/load_catalogue.h"

#include <optional>
#include <utility>

#include "catalog/catalogue.h"
#include "catalog/json_reader.h"
#include "catalog/list_files.h"
#include "catalog/quote.h"

namespace readme {
namespace {

constexpr std::string_view kFields[] = {"Type", "Data", "Method"};

// The entry's Type, Data and Method, or nullopt after adding to `problems`
// what keeps the entry from being published.
std::optional<catalog::EntryView> CheckEntry(
    const catalog::JsonMember& entry, std::vector<std::string>* problems) {
  const catalog::JsonObject* record = entry.second.AsObject();
  if (record == nullptr) {
    problems->push_back("entry " + catalog::QuoteForMessage(entry.first) +
                        ": is not an object");
    return std::nullopt;
  }
  const std::string* fields[std::size(kFields)] = {};
  bool complete = true;
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const catalog::JsonValue* member = catalog::FindMember(*record, kFields[i]);
    if (member == nullptr) {
      problems->push_back("entry " + catalog::QuoteForMessage(entry.first) +
                          ": has no " + std::string(kFields[i]));
    } else if ((fields[i] = member->AsString()) == nullptr) {
      problems->push_back("entry " + catalog::QuoteForMessage(entry.first) +
                          ": " + std::string(kFields[i]) + " is not a string");
    }
    complete = complete && fields[i] != nullptr;
  }
  if (!complete) return std::nullopt;
  return catalog::EntryView{entry.first, *fields[0], *fields[1], *fields[2]};
}

}  // namespace

LoadedCatalogue LoadCatalogue(std::string* text) {
  LoadedCatalogue loaded;
  if (catalog::IsJsonWhiteSpace(*text)) return loaded;
  // The usual catalogue, records of strings alone, is read where it stands;
  // any other text takes the general decoder, which also tells what is
  // wrong with it.
  if (catalog::ViewCatalogue(text, &loaded.view)) {
    loaded.entries = std::move(loaded.view.entries);
    return loaded;
  }
  std::optional<catalog::JsonObject> decoded = catalog::decodeCatalogue(*text);
  if (!decoded) {
    loaded.no_catalogue =
        catalog::NoCatalogueMessage(catalog::kDataJson, *text);
    return loaded;
  }
  loaded.decoded = std::move(*decoded);
  for (const catalog::JsonMember& entry : loaded.decoded) {
    if (auto view = CheckEntry(entry, &loaded.problems)) {
      loaded.entries.push_back(*view);
    }
  }
  if (!loaded.problems.empty()) loaded.entries.clear();
  return loaded;
}

}  // namespace readme

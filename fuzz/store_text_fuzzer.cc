// Fuzzes the two stores. The one that decodes must give the catalogue read
// whole, the entry set in it, encoded whole. The one that copies what does
// not change must, wherever it applies, give byte for byte the text of the
// one that decodes, and every entry that the layout check lets stand must
// be what encoding writes for what decoding made of it. The two removals
// likewise, with the entry left out; and all four must tell what the entry
// held as decoding reads it.
//
// The input is a catalogue text, optionally followed by a NUL byte (which
// no valid JSON text holds) and the name to store; without one, the name is
// picked by the size of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalogue.h"
#include "store/store_text.h"
#include "store/writer_layout.h"

namespace {

std::string Join(const store::StoredText& stored, std::string_view old) {
  std::string text;
  for (std::string_view piece : stored.Pieces(old)) text += piece;
  return text;
}

// The entry as EncodeCatalogue writes it among others.
std::string EntryText(const json::JsonMember& member) {
  catalog::CatalogueTable table;
  table.emplace_back(member.first, member.second);
  std::string text = catalog::EncodeCatalogue(table);
  return text.substr(3, text.size() - 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const char* const kNames[] = {"",     "a",    "m",      "zzzz",
                                       "Type", "\xFF", "a&b\"c", "Data"};
  std::string_view text = input;
  std::string name = kNames[size % std::size(kNames)];
  if (size_t nul = input.rfind('\0'); nul != std::string_view::npos) {
    text = input.substr(0, nul);
    name = input.substr(nul + 1);
  }
  const catalog::Tools tools{"t", "| row & |", "m"};

  store::StoredText copied;
  std::optional<json::JsonValue> copied_held;
  bool by_copying =
      store::StoreByCopying(text, name, tools, &copied, &copied_held);
  std::string content(text);
  store::StoredText decoded;
  std::optional<json::JsonValue> decoded_held;
  catalog::CatalogueProblem problem =
      store::StoreByDecoding(&content, name, tools, &decoded, &decoded_held);
  store::StoredText copied_removal;
  std::optional<json::JsonValue> copied_removed;
  bool removal_copied =
      store::RemoveByCopying(text, name, &copied_removal, &copied_removed);
  std::string removal_content(text);
  store::StoredText decoded_removal;
  std::optional<json::JsonValue> decoded_removed;
  catalog::CatalogueProblem removal_problem = store::RemoveByDecoding(
      &removal_content, name, &decoded_removal, &decoded_removed);
  if (removal_copied != by_copying || removal_problem != problem) {
    std::abort();
  }
  // Whichever way the text is written, decoding gives the catalogue that
  // DecodeCatalogue reads with the entry set (or left out), encoded whole.
  catalog::CatalogueProblem expected;
  std::optional<json::JsonObject> whole =
      catalog::DecodeCatalogue(text, &expected);
  if (problem != expected) std::abort();
  std::optional<json::JsonValue> held;
  if (problem == catalog::CatalogueProblem::kNone ||
      problem == catalog::CatalogueProblem::kBlank) {
    catalog::CatalogueTable table;
    if (whole) {
      if (const json::JsonValue* value = json::FindMember(*whole, name)) {
        held = *value;
      }
      table = catalog::ToCatalogueTable(std::move(*whole));
    }
    if (decoded_held != held || decoded_removed != held) std::abort();
    catalog::CatalogueTable without = table;
    std::erase_if(without, [&](const catalog::CatalogueEntry& entry) {
      return entry.first == name;
    });
    if (Join(decoded_removal, removal_content) !=
        catalog::EncodeCatalogue(without)) {
      std::abort();
    }
    catalog::SetEntry(&table, name, tools);
    if (Join(decoded, content) != catalog::EncodeCatalogue(table)) {
      std::abort();
    }
  }
  if (!by_copying) return 0;
  if (problem != catalog::CatalogueProblem::kNone) std::abort();
  if (Join(copied, text) != Join(decoded, content)) std::abort();
  if (Join(copied_removal, text) != Join(decoded_removal, removal_content)) {
    std::abort();
  }
  if (copied_held != held || copied_removed != held) std::abort();

  std::vector<store::EntrySpan> entries;
  store::WriterLayout layout;
  layout.entries = &entries;
  if (!store::FindLayoutEdits(text, name, &layout)) std::abort();
  std::optional<json::JsonObject> catalogue = catalog::DecodeCatalogue(text);
  if (!catalogue || catalogue->size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].unchanged &&
        text.substr(entries[i].offset, entries[i].size) !=
            EntryText((*catalogue)[i])) {
      std::abort();
    }
  }
  return 0;
}

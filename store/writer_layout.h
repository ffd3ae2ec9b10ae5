#ifndef STORE_WRITER_LAYOUT_H_
#define STORE_WRITER_LAYOUT_H_

// Where a store of one entry may copy the text of data.json as it stands.
// Used by the copying store (store_text.h); outside this library, only the
// store's fuzzer uses this header.

#include <cstddef>
#include <string_view>
#include <vector>

namespace store {

// One change that a store of one entry makes to a text in the writer's
// layout: the bytes [offset, offset + size) give way to `before`, an entry
// written afresh and `after`.
struct LayoutEdit {
  enum Kind {
    kNewEntry,  // the entry stored
    kRewrite,   // an entry of the text, which decoding and encoding change
  };
  Kind kind = kNewEntry;
  size_t offset = 0;
  size_t size = 0;  // 0 for an entry added between two others or at an end
  std::string_view before;  // separators, static text
  std::string_view after;
  // For kRewrite, and for kNewEntry in place of an entry of the text (size
  // not 0): that entry's name token ([offset, offset + name_size)) and its
  // value ([value_offset, offset + size)).
  size_t name_size = 0;
  size_t value_offset = 0;
};

// An entry of the top-level object: from the first byte of its name to the
// last byte of its value.
struct EntrySpan {
  size_t offset = 0;
  size_t size = 0;
  // Whether decoding the text and encoding the catalogue again gives these
  // bytes back unchanged, as the layout check tells it.
  bool unchanged = false;
};

// What FindLayoutEdits found.
struct WriterLayout {
  // In text order, none overlapping another; an insertion before an entry
  // comes before an edit of that entry.
  std::vector<LayoutEdit> edits;
  // When not null, gets every entry of the text in text order (meant for
  // the tests: a store keeps no list as long as the catalogue).
  std::vector<EntrySpan>* entries = nullptr;
};

// Tells whether `text` is a catalogue in the writer's layout, into which an
// entry named `name` (decoded bytes) can be stored by copying: one valid
// JSON text within kMaxCatalogueDepth levels that is "{}", or "{" followed
// by its entries, each on its own line after "\n " and the entries
// separated by ",", then "\n}" as its last bytes; the entry names, decoded,
// in strictly ascending byte order. Then returns true and sets
// `layout->edits` to what a store of `name` changes: the new entry at its
// place in the order (or in place of the entry of that name), and every
// other entry that EncodeCatalogue would not give back byte for byte from
// what DecodeCatalogue makes of it (its own layout, escapes, number forms
// or member order differ; for instance a record written by a store, whose
// members stand in Type, Data, Method order). Entries not named in the
// edits are exactly what encoding writes for them.
//
// Returns false for any other text, which a store must decode whole: other
// white space between the entries, names out of order or repeated at the
// top level, invalid JSON, a top level that is no object. Reads the text
// once; takes memory for the edits and the nesting only.
bool FindLayoutEdits(std::string_view text, std::string_view name,
                     WriterLayout* layout);

}  // namespace store

#endif  // STORE_WRITER_LAYOUT_H_

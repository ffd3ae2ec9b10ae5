#ifndef STORE_STORE_TEXT_H_
#define STORE_STORE_TEXT_H_

// The text of data.json after a store of one entry, made in one of two
// ways that give the same bytes: by copying what does not change, or by
// decoding the catalogue and encoding it again. WriteJson writes the
// result; outside this library, only the store's fuzzer uses this header,
// to check that the two ways agree.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalogue.h"
#include "json/json_value.h"

namespace store {

// A new catalogue text as runs of the text stored into and of bytes written
// afresh, so that the old text need not be copied in memory.
class StoredText {
 public:
  // The new text in order, as views of `old_text` (the text given to the
  // store, which must still live) and of this object.
  std::vector<std::string_view> Pieces(std::string_view old_text) const;

  // Adds the bytes [offset, offset + size) of the old text.
  void Copy(size_t offset, size_t size);
  // The buffer to which bytes written afresh are appended: they follow what
  // was added before.
  std::string* Fresh();
  // Makes `bytes` the bytes written afresh, none of them yet in the new
  // text, in place of any that were; Reuse then adds runs of them.
  void SetFresh(std::string bytes);
  // Adds the bytes [offset, offset + size) of those written afresh, in
  // whatever order: they follow what was added before.
  void Reuse(size_t offset, size_t size);

 private:
  struct Span {
    bool fresh;  // of fresh_, else of the old text
    size_t offset;
    size_t size;
  };
  std::string fresh_;
  std::vector<Span> spans_;
  size_t fresh_taken_ = 0;  // the bytes of fresh_ that spans_ hold

  void TakeFresh();
};

// Stores the record `tools` under `name` into `text` by copying, when
// `text` is a catalogue in the writer's layout (FindLayoutEdits): sets
// `*stored` to the new text, every entry that decoding and encoding would
// give back unchanged copied, the rest written afresh, and returns true.
// The result is byte for byte what StoreByDecoding gives. When `previous`
// is not null, sets it to what the entry `name` held before, as decoding
// gives it, or to std::nullopt when there was none. Returns false, with
// `*stored` and `*previous` unchanged, for any other text.
bool StoreByCopying(std::string_view text, const std::string& name,
                    const catalog::Tools& tools, StoredText* stored,
                    std::optional<json::JsonValue>* previous = nullptr);

// Stores the record `tools` under `name` into `*text` by decoding it,
// setting the entry and encoding the catalogue: a blank text (white space
// or nothing) is an empty catalogue. Returns what DecodeCatalogue found:
// for kNone and kBlank sets `*stored` to the new text, which needs nothing
// of `*text`, frees `*text`, and sets `*previous` (when not null) as
// StoreByCopying does (of a name given twice, the last); for any other
// problem leaves all three unchanged. No decoded catalogue is held: each
// entry is encoded as soon as it is read, so the memory taken is about that
// of the new text.
catalog::CatalogueProblem StoreByDecoding(
    std::string* text, const std::string& name, const catalog::Tools& tools,
    StoredText* stored, std::optional<json::JsonValue>* previous = nullptr);

// RemoveByCopying and RemoveByDecoding remove the entry `name` from the
// text in the two ways of StoreByCopying and StoreByDecoding, with the same
// results and failures, and set `*previous` (not null) to what the entry
// held, or to std::nullopt when there was none; the new text is then the
// catalogue without changes of content. A catalogue left without entries
// is "{}".
bool RemoveByCopying(std::string_view text, const std::string& name,
                     StoredText* stored,
                     std::optional<json::JsonValue>* previous);
catalog::CatalogueProblem RemoveByDecoding(
    std::string* text, const std::string& name, StoredText* stored,
    std::optional<json::JsonValue>* previous);

}  // namespace store

#endif  // STORE_STORE_TEXT_H_

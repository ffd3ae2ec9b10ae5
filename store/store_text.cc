#include "store/store_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalogue_layout.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "json/sorted_members.h"
#include "store/writer_layout.h"

namespace store {
namespace {

// Appends the entry of `text` that `edit` names as encoding writes what
// decoding makes of it. False when the entry cannot be read, which the
// layout check that named it rules out.
bool AppendRewritten(std::string* out, std::string_view text,
                     const LayoutEdit& edit) {
  json::JsonValue name;
  json::JsonValue value;
  if (json::ReadJson(text.substr(edit.offset, edit.name_size),
                     catalog::kMaxCatalogueDepth,
                     &name) != json::JsonError::kNone ||
      name.AsString() == nullptr ||
      json::ReadJson(text.substr(edit.value_offset,
                                 edit.offset + edit.size - edit.value_offset),
                     catalog::kMaxCatalogueDepth,
                     &value) != json::JsonError::kNone) {
    return false;
  }
  catalog::AppendCatalogueEntry(out, *name.AsString(), value);
  return true;
}

// Encodes each entry of a catalogue as it is read, after kEntrySeparator,
// into one buffer that begins with "{", and notes where it stands.
class EntryEncoder : public json::JsonMemberVisitor {
 public:
  struct Entry {
    size_t name_offset;  // in names_
    size_t name_size;
    size_t offset;  // in the buffer, at its comma
    size_t size;
  };

  // Keeps in `*previous`, when not null, the value of the last entry named
  // `name`.
  EntryEncoder(size_t text_size, std::string_view name,
               std::optional<json::JsonValue>* previous)
      : name_(name), previous_(previous) {
    // About the new text's size: a growing buffer would be copied again.
    buffer_.reserve(text_size + text_size / 8 + 64);
    buffer_.push_back('{');
  }

  void Member(std::string_view name, json::JsonValue* value) override {
    if (previous_ != nullptr && name == name_) *previous_ = *value;
    Open(name);
    catalog::AppendCatalogueEntry(&buffer_, name, *value);
    Close();
  }
  void Add(std::string_view name, const catalog::Tools& tools) {
    Open(name);
    catalog::AppendCatalogueEntry(&buffer_, name, tools);
    Close();
  }

  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name_offset, entry.name_size);
  }
  std::vector<Entry>& entries() { return entries_; }
  std::string& buffer() { return buffer_; }

 private:
  void Open(std::string_view name) {
    entries_.push_back(Entry{names_.size(), name.size(), buffer_.size(), 0});
    names_.append(name);
    buffer_.append(catalog::kEntrySeparator);
  }
  void Close() {
    entries_.back().size = buffer_.size() - entries_.back().offset;
  }

  std::string_view name_;
  std::optional<json::JsonValue>* previous_;
  std::string buffer_;
  std::string names_;
  std::vector<Entry> entries_;
};

// Puts the entries in member order, as decoding keeps them. A text that a
// tool wrote, or edited by hand, is mostly in order already.
void SortEntries(const EntryEncoder& encoder,
                 std::vector<EntryEncoder::Entry>* entries) {
  entries->erase(json::SortKeepingLast(entries->begin(), entries->end(),
                                       [&](const EntryEncoder::Entry& entry) {
                                         return encoder.NameOf(entry);
                                       }),
                 entries->end());
}

}  // namespace

std::vector<std::string_view> StoredText::Pieces(
    std::string_view old_text) const {
  std::vector<std::string_view> pieces;
  pieces.reserve(spans_.size() + 1);
  for (const Span& span : spans_) {
    pieces.push_back(
        span.fresh ? std::string_view(fresh_).substr(span.offset, span.size)
                   : old_text.substr(span.offset, span.size));
  }
  if (fresh_.size() > fresh_taken_) {
    pieces.push_back(std::string_view(fresh_).substr(fresh_taken_));
  }
  return pieces;
}

void StoredText::Copy(size_t offset, size_t size) {
  TakeFresh();
  if (size > 0) spans_.push_back(Span{false, offset, size});
}

std::string* StoredText::Fresh() { return &fresh_; }

void StoredText::SetFresh(std::string bytes) {
  fresh_ = std::move(bytes);
  fresh_taken_ = fresh_.size();
}

void StoredText::Reuse(size_t offset, size_t size) {
  if (size == 0) return;
  TakeFresh();
  if (!spans_.empty() && spans_.back().fresh &&
      spans_.back().offset + spans_.back().size == offset) {
    spans_.back().size += size;
  } else {
    spans_.push_back(Span{true, offset, size});
  }
}

void StoredText::TakeFresh() {
  if (fresh_.size() == fresh_taken_) return;
  spans_.push_back(Span{true, fresh_taken_, fresh_.size() - fresh_taken_});
  fresh_taken_ = fresh_.size();
}

namespace {

// Where the layout edit `edit` of `text`, which names the entry to remove,
// becomes a removal: the entry and the separator before it, or after it
// for the first entry; for the only entry everything between the braces.
void RemovalSpan(std::string_view text, const LayoutEdit& edit, size_t* begin,
                 size_t* end) {
  *begin = edit.offset;
  *end = edit.offset + edit.size;
  if (text.substr(*begin - catalog::kEntrySeparator.size(),
                  catalog::kEntrySeparator.size()) ==
      catalog::kEntrySeparator) {
    *begin -= catalog::kEntrySeparator.size();
  } else if (text.substr(*end, catalog::kEntrySeparator.size()) ==
             catalog::kEntrySeparator) {
    *end += catalog::kEntrySeparator.size();
  } else {
    *begin = 1;
    *end = text.size() - 1;
  }
}

// Sets (`tools` not null) or removes the entry `name` of `text` by copying;
// see StoreByCopying and RemoveByCopying.
bool ChangeByCopying(std::string_view text, const std::string& name,
                     const catalog::Tools* tools, StoredText* stored,
                     std::optional<json::JsonValue>* previous) {
  WriterLayout layout;
  if (!FindLayoutEdits(text, name, &layout)) return false;
  StoredText result;
  std::optional<json::JsonValue> found;
  size_t at = 0;
  for (const LayoutEdit& edit : layout.edits) {
    bool named = edit.kind == LayoutEdit::kNewEntry;
    if (named && edit.size > 0 && previous != nullptr) {
      json::JsonValue value;
      if (json::ReadJson(
              text.substr(edit.value_offset,
                          edit.offset + edit.size - edit.value_offset),
              catalog::kMaxCatalogueDepth, &value) != json::JsonError::kNone) {
        return false;
      }
      found = std::move(value);
    }
    if (named && tools == nullptr) {
      if (edit.size == 0) continue;  // no such entry: nothing to remove
      size_t begin, end;
      RemovalSpan(text, edit, &begin, &end);
      result.Copy(at, begin - at);
      at = end;
      continue;
    }
    result.Copy(at, edit.offset - at);
    std::string* fresh = result.Fresh();
    fresh->append(edit.before);
    if (named) {
      catalog::AppendCatalogueEntry(fresh, name, *tools);
    } else if (!AppendRewritten(fresh, text, edit)) {
      return false;
    }
    fresh->append(edit.after);
    at = edit.offset + edit.size;
  }
  result.Copy(at, text.size() - at);
  *stored = std::move(result);
  if (previous != nullptr) *previous = std::move(found);
  return true;
}

// Sets (`tools` not null) or removes the entry `name` of `*text` by
// decoding; see StoreByDecoding and RemoveByDecoding.
catalog::CatalogueProblem ChangeByDecoding(
    std::string* text, const std::string& name, const catalog::Tools* tools,
    StoredText* stored, std::optional<json::JsonValue>* previous) {
  std::optional<json::JsonValue> found;
  EntryEncoder encoder(text->size() + (tools ? tools->data.size() : 0), name,
                       previous ? &found : nullptr);
  bool object = false;
  switch (json::ReadJsonMembers(*text, catalog::kMaxCatalogueDepth, &encoder,
                                &object)) {
    case json::JsonError::kNone:
      if (!object) return catalog::CatalogueProblem::kNotObject;
      break;
    case json::JsonError::kTooDeep:
      return catalog::CatalogueProblem::kTooDeep;
    case json::JsonError::kInvalid:
      if (!json::IsJsonWhiteSpace(*text))
        return catalog::CatalogueProblem::kInvalid;
      break;
  }
  catalog::CatalogueProblem problem = object
                                          ? catalog::CatalogueProblem::kNone
                                          : catalog::CatalogueProblem::kBlank;
  std::string().swap(*text);

  std::vector<EntryEncoder::Entry> order = std::move(encoder.entries());
  encoder.entries().clear();
  SortEntries(encoder, &order);
  // The new entry, in place of one of its name.
  auto place = std::lower_bound(
      order.begin(), order.end(), name,
      [&](const EntryEncoder::Entry& entry, const std::string& n) {
        return encoder.NameOf(entry) < n;
      });
  if (place != order.end() && encoder.NameOf(*place) == name) {
    place = order.erase(place);
  }
  if (tools != nullptr) {
    encoder.Add(name, *tools);
    order.insert(place, encoder.entries().back());
  }

  StoredText result;
  if (order.empty()) {
    result.SetFresh(std::string(catalog::kEmptyCatalogue));
    result.Reuse(0, catalog::kEmptyCatalogue.size());
  } else {
    size_t close = encoder.buffer().size();
    encoder.buffer().append(catalog::kLastEntryBreak);
    encoder.buffer().push_back('}');
    result.SetFresh(std::move(encoder.buffer()));
    result.Reuse(0, 1);  // "{"
    for (size_t i = 0; i < order.size(); ++i) {
      // The first entry has a line break of its own, without the comma.
      size_t skip = i == 0 ? catalog::kEntrySeparator.size() -
                                 catalog::kFirstEntryBreak.size()
                           : 0;
      result.Reuse(order[i].offset + skip, order[i].size - skip);
    }
    result.Reuse(close, catalog::kLastEntryBreak.size() + 1);
  }
  *stored = std::move(result);
  if (previous != nullptr) *previous = std::move(found);
  return problem;
}

}  // namespace

bool StoreByCopying(std::string_view text, const std::string& name,
                    const catalog::Tools& tools, StoredText* stored,
                    std::optional<json::JsonValue>* previous) {
  return ChangeByCopying(text, name, &tools, stored, previous);
}

catalog::CatalogueProblem StoreByDecoding(
    std::string* text, const std::string& name, const catalog::Tools& tools,
    StoredText* stored, std::optional<json::JsonValue>* previous) {
  return ChangeByDecoding(text, name, &tools, stored, previous);
}

bool RemoveByCopying(std::string_view text, const std::string& name,
                     StoredText* stored,
                     std::optional<json::JsonValue>* previous) {
  return ChangeByCopying(text, name, nullptr, stored, previous);
}

catalog::CatalogueProblem RemoveByDecoding(
    std::string* text, const std::string& name, StoredText* stored,
    std::optional<json::JsonValue>* previous) {
  return ChangeByDecoding(text, name, nullptr, stored, previous);
}

}  // namespace store

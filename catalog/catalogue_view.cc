#include "catalog/catalogue_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

#include "catalog/catalogue.h"
#include "json/json_scan.h"
#include "json/json_scanner.h"
#include "json/sorted_members.h"

namespace catalog {
namespace {

// The first pass keeps an entry that is no record of strings (a later one
// of the same name may still replace it) with a type that stands nowhere,
// where every string read stands in the text or in memory of the reader.
bool IsRecord(const EntryView& entry) { return entry.type.data() != nullptr; }

// About the size of an entry in the writer's layout with a short row. Room
// reserved for as many entries spares most of the regrowth, and the pages
// of it left unused are never touched.
constexpr size_t kEntrySizeGuess = 256;

// One escape or invalid byte of a record field's string, decoded in the
// first pass: the second puts the decoded bytes in place of its text.
struct Edit {
  size_t offset;     // of its text in the catalogue text
  uint8_t raw_size;  // of its text
  uint8_t size;
  char bytes[4];
};

// A record field's string that needs decoding. Its entry views its body
// until the second pass decodes it, unless a later member of the same name
// replaced it.
struct Fixup {
  const char* body;
  uint32_t entry;  // the index of its entry in text order
  int8_t field;    // its index in kRecordFieldViews
  // Whether its decoded form, written over its text piece by piece, would
  // cover text still to be read or be longer than the text: only invalid
  // bytes, which become three, make a string grow.
  bool grows;
};

// An entry name that needed decoding, decoded in the first pass already:
// the order of the entries is that of their decoded names.
struct DecodedName {
  uint32_t entry;
  std::string_view body;
  std::string decoded;
};

// Takes what DecodeString gives of a record field's string: its escapes and
// invalid bytes as edits; the runs between them stay where they are. Of any
// other string it takes nothing.
class EditRecorder {
 public:
  EditRecorder(const char* text, std::vector<Edit>* edits)
      : text_(text), edits_(edits) {}

  // Starts on the string whose body starts at `body`; `record` tells
  // whether its edits are wanted.
  void Start(const char* body, bool record) {
    record_ = record;
    written_ = body;
    grows_ = false;
  }

  void append(const char* bytes, size_t size) {
    if (!record_) return;
    // Written in place, the string so far would cover this run before it
    // is moved.
    if (written_ > bytes) grows_ = true;
    written_ += size;
  }
  void put(const char* raw, size_t raw_size, const char* bytes, size_t size) {
    if (!record_) return;
    Edit& edit = edits_->emplace_back();
    edit.offset = static_cast<size_t>(raw - text_);
    edit.raw_size = static_cast<uint8_t>(raw_size);
    edit.size = static_cast<uint8_t>(size);
    std::memcpy(edit.bytes, bytes, size);
    written_ += size;
  }

  // Whether the decoded string can be written over its text as the pieces
  // come, given that it ends at `close`.
  bool fits_in_place(const char* close) const {
    return !grows_ && written_ <= close;
  }

 private:
  const char* text_;
  std::vector<Edit>* edits_;
  bool record_ = false;
  const char* written_ = nullptr;  // where the string decoded so far would end
  bool grows_ = false;
};

// The first pass, a sink of the scanner: reads the text through, which the
// scanner checks, and notes the entries and what the second pass has to
// decode, writing nothing. The top-level object is level 1, an entry's
// value that is an object (a record) or an array level 2, an object or array
// in a record level 3; what stands deeper is only checked.
//
// The events that every entry brings are inlined: measured on 50,000
// entries, reading in place takes about 1 ms (7%) less with them inlined.
class ViewSink : public json::NullJsonSink {
 public:
  // Notes the place of each entry's name, in text order, in `*places` when
  // not null.
  ViewSink(std::string_view text, std::vector<EntryView>* entries,
           std::vector<json::TextPosition>* places)
      : begin_(text.data()),
        entries_(entries),
        places_(places),
        counter_(text),
        recorder_(begin_, &edits_) {
    fixups_.reserve(text.size() / kEntrySizeGuess);
    // A row's badge links escape an "&" or two.
    edits_.reserve(2 * text.size() / kEntrySizeGuess);
  }

  // After a scan of a valid text: whether its top level is an object, all
  // of whose entries are records of strings, and whether the entries'
  // names stand in ascending order. The names are decoded, for the order; a
  // field that needs decoding views its text until Decode; an entry that is
  // no record has no type (IsRecord).
  bool object() const { return object_; }
  bool all_records() const { return all_records_; }
  bool ascending() const { return ascending_; }

  // What Decode does, in text order.
  const std::vector<Fixup>& fixups() const { return fixups_; }
  const std::vector<Edit>& edits() const { return edits_; }
  const std::deque<DecodedName>& decoded_names() const {
    return decoded_names_;
  }

  [[gnu::always_inline]] void ObjectBegin(json::JsonToken, int depth) {
    if (depth == 1) {
      object_ = true;
    } else if (depth == 2) {
      in_record_ = true;
      std::fill(std::begin(strings_), std::end(strings_), false);
      not_strings_.clear();
    } else if (depth == 3) {
      NotString();
    }
    depth_ = depth;
  }
  [[gnu::always_inline]] void ObjectEnd(json::JsonToken, int depth) {
    if (depth == 2) {
      in_record_ = false;
      AddEntry(not_strings_.empty() &&
               std::all_of(std::begin(strings_), std::end(strings_),
                           [](bool s) { return s; }));
    }
    depth_ = depth - 1;
  }
  void ArrayBegin(json::JsonToken, int depth) {
    if (depth == 2) {
      AddEntry(false);
    } else if (depth == 3) {
      NotString();
    }
    depth_ = depth;
  }
  void ArrayEnd(json::JsonToken, int depth) { depth_ = depth - 1; }

  json::StringOut* NameDecoder(size_t) {
    name_out_.string = depth_ == 1   ? &entry_name_
                       : depth_ == 2 ? &member_name_
                                     : &deeper_name_;  // only checked
    name_out_.string->clear();
    return &name_out_;
  }

  [[gnu::always_inline]] void Name(const json::JsonStringToken& token) {
    if (depth_ == 1) {
      entry_ = EntryView();
      entry_.name = token.plain ? token.body() : KeepDecodedName(token.body());
      if (places_ != nullptr) AddPlace(token.offset);
    } else if (depth_ == 2 && in_record_) {
      member_name_view_ = token.plain ? token.body() : member_name_;
      field_ = RecordFieldIndex(member_name_view_);
    }
  }

  EditRecorder* StringDecoder(size_t quote) {
    recorder_.Start(begin_ + quote + 1,
                    depth_ == 2 && in_record_ && field_ >= 0);
    return &recorder_;
  }

  [[gnu::always_inline]] void String(const json::JsonStringToken& token) {
    if (depth_ == 1) {
      AddEntry(false);
    } else if (depth_ == 2 && in_record_) {
      if (field_ < 0) {
        NoteFurtherMember(member_name_view_, true);
        return;
      }
      std::string_view body = token.body();
      entry_.*kRecordFieldViews[field_] = body;
      strings_[field_] = true;
      if (!token.plain) {
        fixups_.push_back(Fixup{
            body.data(), static_cast<uint32_t>(entries_->size()),
            static_cast<int8_t>(field_), !recorder_.fits_in_place(body.end())});
      }
    } else if (depth_ == 0) {
      object_ = false;
    }
  }
  void Number(json::JsonToken) { Scalar(); }
  void Literal(json::JsonLiteral, json::JsonToken) { Scalar(); }

 private:
  // A value that is no string, at any level.
  void Scalar() {
    if (depth_ == 1) {
      AddEntry(false);
    } else if (depth_ == 2) {
      NotString();
    }
  }

  // The value of the current member of a record is no string.
  void NotString() {
    if (!in_record_) return;
    if (field_ >= 0) {
      strings_[field_] = false;
    } else {
      NoteFurtherMember(member_name_view_, false);
    }
  }

  // Keeps account of the further members of a record whose last value so
  // far is no string.
  void NoteFurtherMember(std::string_view name, bool string) {
    if (string && not_strings_.empty()) return;  // the usual case
    auto it = std::find(not_strings_.begin(), not_strings_.end(), name);
    if (string && it != not_strings_.end()) {
      not_strings_.erase(it);
    } else if (!string && it == not_strings_.end()) {
      not_strings_.emplace_back(name);
    }
  }

  // Keeps the decoded form of the current entry's name, whose body in the
  // text is `body`, and returns it.
  [[gnu::noinline]] std::string_view KeepDecodedName(std::string_view body) {
    std::string_view decoded =
        decoded_names_
            .emplace_back(DecodedName{static_cast<uint32_t>(entries_->size()),
                                      body, std::move(entry_name_)})
            .decoded;
    entry_name_ = std::string();
    return decoded;
  }

  [[gnu::noinline]] void AddPlace(size_t offset) {
    places_->push_back(counter_.PositionAt(offset));
  }

  // Ends the current entry, a record of strings or not.
  [[gnu::always_inline]] void AddEntry(bool record) {
    if (!record) {
      entry_.type = std::string_view();
      all_records_ = false;
    }
    if (ascending_ && !entries_->empty() &&
        !(entries_->back().name < entry_.name)) {
      ascending_ = false;
    }
    entries_->push_back(entry_);
  }

  const char* begin_;
  std::vector<EntryView>* entries_;
  std::vector<json::TextPosition>* places_;
  PlaceCounter counter_;
  bool object_ = false;
  bool all_records_ = true;
  bool ascending_ = true;
  int depth_ = 0;  // of the innermost open array or object
  // The entry being read, and when its value is an object, whether each
  // record field's last value so far is a string, the current member's
  // field (or -1) and name, and the further members whose last value so far
  // is no string.
  EntryView entry_;
  bool in_record_ = false;
  bool strings_[std::size(kRecordFieldViews)] = {};
  int field_ = -1;
  std::string_view member_name_view_;
  std::vector<std::string> not_strings_;
  std::string entry_name_;
  std::string member_name_;
  std::string deeper_name_;
  json::StringOut name_out_ = {&entry_name_};
  std::vector<Fixup> fixups_;
  std::vector<Edit> edits_;
  EditRecorder recorder_;
  std::deque<DecodedName> decoded_names_;  // the entries view them
};

// Writes the decoded form of the string whose body is `body` in `text` to
// `out`, from the text and the string's edits, which start at `*edit` (before
// `edits_end`); moves `*edit` past them. Returns the end of what it wrote.
// `out` may be `body` itself when the string does not grow on the way: each
// run of the text is then moved down before anything covers it.
char* Rebuild(const char* text, std::string_view body, const Edit** edit,
              const Edit* edits_end, char* out) {
  const char* run = body.data();
  const char* close = body.data() + body.size();
  for (; *edit != edits_end && text + (*edit)->offset < close; ++*edit) {
    const char* raw = text + (*edit)->offset;
    size_t size = static_cast<size_t>(raw - run);
    if (out != run) std::memmove(out, run, size);
    out += size;
    for (uint8_t i = 0; i < (*edit)->size; ++i) *out++ = (*edit)->bytes[i];
    run = raw + (*edit)->raw_size;
  }
  size_t size = static_cast<size_t>(close - run);
  if (out != run) std::memmove(out, run, size);
  return out + size;
}

// Puts `decoded`, the decoded form of the string whose body is `body`, where
// that stands in `*text`, or into `*spilled` when it does not fit there.
std::string_view Place(std::string_view body, std::string_view decoded,
                       std::string* text, std::deque<std::string>* spilled) {
  if (decoded.size() > body.size()) return spilled->emplace_back(decoded);
  char* at = text->data() + (body.data() - text->data());
  std::memcpy(at, decoded.data(), decoded.size());
  return std::string_view(at, decoded.size());
}

// The second pass: decodes where they stand in `*text` the strings that the
// first pass noted, or into `*spilled` when they do not fit there, and
// points `*entries` at them.
void Decode(const ViewSink& reader, std::string* text,
            std::vector<EntryView>* entries, std::deque<std::string>* spilled) {
  const Edit* edit = reader.edits().data();
  const Edit* edits_end = edit + reader.edits().size();
  std::string scratch;
  for (const Fixup& fixup : reader.fixups()) {
    std::string_view& s =
        (*entries)[fixup.entry].*kRecordFieldViews[fixup.field];
    if (s.data() != fixup.body) continue;  // replaced by a later member
    size_t offset = static_cast<size_t>(fixup.body - text->data());
    // Skip the edits of the strings that were replaced.
    while (edit != edits_end && edit->offset < offset) ++edit;
    char* at = text->data() + offset;
    if (!fixup.grows) {
      char* end = Rebuild(text->data(), s, &edit, edits_end, at);
      s = std::string_view(at, static_cast<size_t>(end - at));
      continue;
    }
    // No byte decodes to more than three.
    scratch.resize(3 * s.size());
    char* end = Rebuild(text->data(), s, &edit, edits_end, scratch.data());
    s = Place(s,
              std::string_view(scratch.data(),
                               static_cast<size_t>(end - scratch.data())),
              text, spilled);
  }
  for (const DecodedName& name : reader.decoded_names()) {
    (*entries)[name.entry].name = Place(name.body, name.decoded, text, spilled);
  }
}

// Sets `*places` from `positions`, the places of the names of `entries`,
// both in text order, and `by_name`, their indices sorted by name
// (SortByName).
void PlaceInMemberOrder(const std::vector<EntryView>& entries,
                        const std::vector<size_t>& by_name,
                        const std::vector<json::TextPosition>& positions,
                        EntryPlaces* places) {
  places->last.clear();
  places->earlier.clear();
  for (size_t k = 0; k < by_name.size(); ++k) {
    size_t i = by_name[k];
    // Of a run of equal names, the last counts and the others come before.
    if (k + 1 < by_name.size() &&
        entries[by_name[k + 1]].name == entries[i].name) {
      places->earlier.push_back({places->last.size(), positions[i]});
    } else {
      places->last.push_back(positions[i]);
    }
  }
}

}  // namespace

bool ViewCatalogue(std::string* text, InPlaceRecords* view,
                   EntryPlaces* places) {
  std::vector<EntryView> entries;
  entries.reserve(text->size() / kEntrySizeGuess);
  std::vector<json::TextPosition> found;  // in text order
  if (places != nullptr) found.reserve(entries.capacity());
  ViewSink reader(*text, &entries, places ? &found : nullptr);
  if (json::ScanJson(*text, kMaxCatalogueDepth, &reader) !=
          json::JsonError::kNone ||
      !reader.object()) {
    return false;
  }
  bool all_records = reader.all_records();
  bool ascending = reader.ascending();
  // The writer sorts the names: the usual catalogue needs no sorting.
  std::vector<size_t> order;
  if (ascending) {
    if (places != nullptr) *places = EntryPlaces{std::move(found), {}};
  } else {
    // The names are still those that the scan read: the text is not yet
    // decoded.
    auto name = [&](size_t i) { return entries[i].name; };
    order.resize(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    json::SortByName(order.begin(), order.end(), name);
    if (places != nullptr) PlaceInMemberOrder(entries, order, found, places);
    order.erase(json::KeepLastOfEachName(order.begin(), order.end(), name),
                order.end());
  }
  if (!all_records) {
    auto is_record = [&](size_t i) { return IsRecord(entries[i]); };
    if (ascending ? !std::all_of(entries.begin(), entries.end(), IsRecord)
                  : !std::all_of(order.begin(), order.end(), is_record)) {
      return false;
    }
  }
  // From here on nothing fails: the text may change.
  std::deque<std::string> spilled;
  Decode(reader, text, &entries, &spilled);
  if (!ascending) {
    std::vector<EntryView> sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(entries[i]);
    entries = std::move(sorted);
  }
  view->entries = std::move(entries);
  view->spilled = std::move(spilled);
  return true;
}

}  // namespace catalog

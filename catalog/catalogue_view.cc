#include "catalog/catalogue_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "catalog/catalogue.h"
#include "catalog/json_scan.h"

namespace catalog {
namespace {

constexpr std::string_view EntryView::*kRecordFields[] = {
    &EntryView::type, &EntryView::data, &EntryView::method};

// The index in kRecordFields of the member named `name`, or -1.
int RecordField(std::string_view name) {
  if (name == "Type") return 0;
  if (name == "Data") return 1;
  if (name == "Method") return 2;
  return -1;
}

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
  int8_t field;    // its index in kRecordFields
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

// Takes what DecodeString gives when a string is only to be checked.
struct Discard {
  void append(const char*, size_t) {}
  void put(const char*, size_t, const char*, size_t) {}
};

// Takes what DecodeString gives of a record field's string: its escapes and
// invalid bytes as edits; the runs between them stay where they are.
class EditRecorder {
 public:
  EditRecorder(const char* text, const char* body, std::vector<Edit>* edits)
      : text_(text), edits_(edits), written_(body) {}

  void append(const char* bytes, size_t size) {
    // Written in place, the string so far would cover this run before it
    // is moved.
    if (written_ > bytes) grows_ = true;
    written_ += size;
  }
  void put(const char* raw, size_t raw_size, const char* bytes, size_t size) {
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
  const char* written_;  // where the string decoded so far would end
  bool grows_ = false;
};

// The first pass: reads the text through, checking it, and notes what the
// second pass has to decode, writing nothing.
class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
    fixups_.reserve(text.size() / kEntrySizeGuess);
    // A row's badge links escape an "&" or two.
    edits_.reserve(2 * text.size() / kEntrySizeGuess);
  }

  // Reads the whole text. Returns false when it is no valid JSON text with
  // an object at its top. Otherwise appends the entries in text order and
  // tells whether they are all records and in ascending order of their
  // names. The names are decoded, for the order; a field that needs decoding
  // views its text until Decode; an entry that is no record has no type
  // (IsRecord).
  bool Read(std::vector<EntryView>* entries, bool* all_records,
            bool* ascending) {
    *all_records = true;
    *ascending = true;
    SkipSpace();
    if (p_ == end_ || *p_ != '{') return false;
    ++p_;
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        if (p_ == end_ || *p_ != '"') return false;
        auto index = static_cast<uint32_t>(entries->size());
        EntryView entry;
        if (!ReadEntryName(index, &entry.name) || !SkipColon()) return false;
        bool record = false;
        if (p_ < end_ && *p_ == '{') {
          if (!ReadRecord(index, &entry, &record)) return false;
        } else if (!SkipValue(2)) {
          return false;
        }
        if (!record) {
          entry.type = std::string_view();
          *all_records = false;
        }
        if (*ascending && !entries->empty() &&
            !(entries->back().name < entry.name)) {
          *ascending = false;
        }
        entries->push_back(entry);
        bool more;
        if (!StepPastValue(&p_, end_, '}', &more)) return false;
        if (!more) break;
      }
    }
    SkipSpace();
    return p_ == end_;
  }

  // What Decode does, in text order.
  const std::vector<Fixup>& fixups() const { return fixups_; }
  const std::vector<Edit>& edits() const { return edits_; }
  const std::deque<DecodedName>& decoded_names() const {
    return decoded_names_;
  }

 private:
  void SkipSpace() { p_ = SkipJsonSpace(p_, end_); }

  // White space, a colon, white space.
  bool SkipColon() {
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    SkipSpace();
    return true;
  }

  // Steps over `literal` (4 to 16 bytes) when the text goes on with it.
  // Compared as two words that may overlap: this is on the path of every
  // member, and memcmp would be a call.
  template <size_t kSize>
  bool Take(const char (&literal)[kSize]) {
    constexpr size_t n = kSize - 1;
    static_assert(n >= 4 && n <= 16);
    using Word = std::conditional_t<(n <= 8), uint32_t, uint64_t>;
    auto load = [](const char* bytes) {
      Word w;
      std::memcpy(&w, bytes, sizeof w);
      return w;
    };
    constexpr size_t last = n - sizeof(Word);
    if (static_cast<size_t>(end_ - p_) < n || load(p_) != load(literal) ||
        load(p_ + last) != load(literal + last)) {
      return false;
    }
    p_ += n;
    return true;
  }

  // At a string's opening quotation mark: steps over the string, which
  // `*out` decodes unless it is plain, and sets `*body` to its body in the
  // text. Returns false when the string is invalid.
  template <typename Out>
  bool NextString(std::string_view* body, bool* plain, Out* out) {
    const char* start = p_ + 1;
    const char* close = ScanRun(start, end_);
    *plain = close < end_ && *close == '"';
    if (!*plain) {
      close = DecodeString(start, close, end_, out);
      if (close == nullptr) return false;
    }
    *body = std::string_view(start, static_cast<size_t>(close - start));
    p_ = close + 1;
    return true;
  }

  bool SkipString() {
    std::string_view body;
    bool plain;
    Discard discard;
    return NextString(&body, &plain, &discard);
  }

  // Reads the name of entry `index`, decoding it aside when it needs it.
  bool ReadEntryName(uint32_t index, std::string_view* name) {
    std::string decoded;
    StringOut out = {&decoded};
    bool plain;
    if (!NextString(name, &plain, &out)) return false;
    if (!plain) {
      *name = decoded_names_
                  .emplace_back(DecodedName{index, *name, std::move(decoded)})
                  .decoded;
    }
    return true;
  }

  // Reads the string of record field `field` of entry `index`, which the
  // second pass decodes when it needs it.
  bool ReadField(uint32_t index, int field, std::string_view* value) {
    EditRecorder recorder(begin_, p_ + 1, &edits_);
    bool plain;
    if (!NextString(value, &plain, &recorder)) return false;
    if (!plain) {
      fixups_.push_back(Fixup{value->data(), index, static_cast<int8_t>(field),
                              !recorder.fits_in_place(value->end())});
    }
    return true;
  }

  // At a member name: steps over it and its colon when it is one of
  // kRecordFields written plainly, right before its colon, and returns its
  // index; otherwise returns -1 and stays. Spares the scan of the name,
  // which for the usual record is all there is to it.
  int TakeFieldName() {
    if (Take("\"Type\":")) return 0;
    if (Take("\"Data\":")) return 1;
    if (Take("\"Method\":")) return 2;
    return -1;
  }

  // Reads a member name of a record, which is only compared: `*name` is
  // valid until the next one.
  bool ReadMemberName(std::string_view* name) {
    member_name_.clear();
    StringOut out = {&member_name_};
    bool plain;
    if (!NextString(name, &plain, &out)) return false;
    if (!plain) *name = member_name_;
    return true;
  }

  // At the opening brace of the value of entry `index`. Sets the record
  // fields of `*entry` that it finds as strings, and `*record` to whether it
  // is a record of strings. Returns false when the value is invalid.
  bool ReadRecord(uint32_t index, EntryView* entry, bool* record) {
    ++p_;  // {
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      *record = false;
      return true;
    }
    // Of a repeated name the last member counts, so a member that is no
    // string is held against the record only until a string replaces it.
    bool strings[std::size(kRecordFields)] = {};
    not_strings_.clear();
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string_view name;
      int field = TakeFieldName();
      if (field >= 0) {
        SkipSpace();
      } else {
        if (!ReadMemberName(&name) || !SkipColon()) return false;
        field = RecordField(name);
      }
      bool string = p_ < end_ && *p_ == '"';
      if (!string) {
        if (!SkipValue(3)) return false;
      } else if (field < 0) {
        if (!SkipString()) return false;
      } else if (!ReadField(index, field, &(entry->*kRecordFields[field]))) {
        return false;
      }
      if (field >= 0) {
        strings[field] = string;
      } else {
        NoteFurtherMember(name, string);
      }
      bool more;
      if (!StepPastValue(&p_, end_, '}', &more)) return false;
      if (!more) break;
    }
    *record = not_strings_.empty() &&
              std::all_of(std::begin(strings), std::end(strings),
                          [](bool s) { return s; });
    return true;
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

  // Steps over one JSON value of any kind, whose arrays and objects start at
  // nesting level `level`. Returns false when it is invalid or nests deeper
  // than a catalogue may.
  bool SkipValue(int level) {
    closers_.clear();  // of the open arrays and objects, innermost last
    for (;;) {
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '{' || c == '[') {
        if (level + static_cast<int>(closers_.size()) > kMaxCatalogueDepth) {
          return false;
        }
        char closer = c == '{' ? '}' : ']';
        ++p_;
        SkipSpace();
        if (p_ < end_ && *p_ == closer) {
          ++p_;
        } else {
          closers_.push_back(closer);
          if (c == '{' && !SkipMemberName()) return false;
          continue;
        }
      } else if (c == '"') {
        if (!SkipString()) return false;
      } else if (!SkipScalar()) {
        return false;
      }
      // After a value: close what ends here, then go on to the next value.
      for (;;) {
        if (closers_.empty()) return true;
        bool more;
        if (!StepPastValue(&p_, end_, closers_.back(), &more)) return false;
        if (!more) {
          closers_.pop_back();
          continue;
        }
        if (closers_.back() == '}' && !SkipMemberName()) return false;
        break;
      }
    }
  }

  // A member name of an object stepped over, and the colon after it.
  bool SkipMemberName() {
    return p_ < end_ && *p_ == '"' && SkipString() && SkipColon();
  }

  bool SkipScalar() {
    std::string_view rest(p_, static_cast<size_t>(end_ - p_));
    for (std::string_view word : {"true", "false", "null"}) {
      if (rest.starts_with(word)) {
        p_ += word.size();
        return true;
      }
    }
    const char* stop = ScanNumber(p_, end_);
    if (stop == nullptr) return false;
    p_ = stop;
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::vector<Fixup> fixups_;
  std::vector<Edit> edits_;
  std::deque<DecodedName> decoded_names_;  // the entries view them
  std::string member_name_;
  std::vector<std::string> not_strings_;
  std::string closers_;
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

// How many edits ahead the second pass asks for the text.
constexpr std::ptrdiff_t kPrefetchEdits = 16;

// The second pass: decodes where they stand in `*text` the strings that the
// first pass noted, or into `*spilled` when they do not fit there, and
// points `*entries` at them.
void Decode(const Reader& reader, std::string* text,
            std::vector<EntryView>* entries, std::deque<std::string>* spilled) {
  const Edit* edit = reader.edits().data();
  const Edit* edits_end = edit + reader.edits().size();
  std::string scratch;
  for (const Fixup& fixup : reader.fixups()) {
    std::string_view& s = (*entries)[fixup.entry].*kRecordFields[fixup.field];
    if (s.data() != fixup.body) continue;  // replaced by a later member
    size_t offset = static_cast<size_t>(fixup.body - text->data());
    // Skip the edits of the strings that were replaced.
    while (edit != edits_end && edit->offset < offset) ++edit;
    // The text read by the first pass has left the cache by now, and the
    // rows with their edits stand too far apart for the hardware to fetch
    // them ahead: ask for those of a few rows on.
    if (edits_end - edit > kPrefetchEdits) {
      __builtin_prefetch(text->data() + edit[kPrefetchEdits].offset, 1);
    }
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

// The indices of `entries`, in text order, in ascending order of their
// names; of equal names only the last.
std::vector<uint32_t> SortedKeepingLast(const std::vector<EntryView>& entries) {
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return entries[a].name < entries[b].name;
  });
  // Read backwards, the first of each run of equal names is the last one.
  auto kept =
      std::unique(order.rbegin(), order.rend(), [&](uint32_t a, uint32_t b) {
        return entries[a].name == entries[b].name;
      });
  order.erase(order.begin(), kept.base());
  return order;
}

}  // namespace

bool ViewCatalogue(std::string* text, CatalogueView* view) {
  std::vector<EntryView> entries;
  entries.reserve(text->size() / kEntrySizeGuess);
  Reader reader(*text);
  bool all_records;
  bool ascending;
  if (!reader.Read(&entries, &all_records, &ascending)) return false;
  // The writer sorts the names: the usual catalogue needs no sorting.
  std::vector<uint32_t> order;
  if (!ascending) order = SortedKeepingLast(entries);
  if (!all_records) {
    auto is_record = [&](uint32_t i) { return IsRecord(entries[i]); };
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
    for (uint32_t i : order) sorted.push_back(entries[i]);
    entries = std::move(sorted);
  }
  view->entries = std::move(entries);
  view->spilled = std::move(spilled);
  return true;
}

}  // namespace catalog

#include "store/writer_layout.h"

#include <charconv>
#include <string>
#include <system_error>

#include "catalog/catalogue.h"
#include "catalog/catalogue_layout.h"
#include "json/json_scanner.h"
#include "json/json_writer.h"

namespace store {
namespace {

// The layout is checked against views of the writer's line breaks.
static_assert(catalog::kMaxCatalogueDepth <= json::kMaxLineBreakDepth);

// Whether AppendJsonString writes `bytes` as they are.
bool WrittenAsIs(std::string_view bytes) {
  auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  auto* end = begin + bytes.size();
  return json::SkipWrittenAsIs(begin, end) == end;
}

// Whether AppendJsonNumber writes back the number `raw` as it stands: the
// number that reading makes of it, written in its shortest form. A number
// that reading takes out of the double range is never written so.
bool NumberWrittenAsIs(std::string_view raw) {
  double value = 0;
  const char* end = raw.data() + raw.size();
  auto [stop, error] = std::from_chars(raw.data(), end, value);
  if (error != std::errc() || stop != end) return false;
  std::string written;
  json::AppendJsonNumber(&written, value);
  return written == raw;
}

// Takes the decoded form of a string that is not plain, piece by piece as
// the scanner gives it, and tells whether the writer would give back its
// text: each piece must be written as it stands in the text.
class StringCheck {
 public:
  // Starts a string; its decoded bytes are kept only when `keep`.
  void Start(bool keep) {
    keep_ = keep;
    as_is_ = true;
    decoded_.clear();
  }

  void append(const char* bytes, size_t size) {
    if (keep_) decoded_.append(bytes, size);
    if (as_is_) as_is_ = WrittenAsIs(std::string_view(bytes, size));
  }

  void put(const char* raw, size_t raw_size, const char* bytes, size_t size) {
    if (keep_) decoded_.append(bytes, size);
    if (!as_is_) return;
    // An escape stays only where the writer would write that very escape.
    written_.clear();
    json::AppendJsonString(&written_, std::string_view(bytes, size));
    as_is_ = std::string_view(written_).substr(1, written_.size() - 2) ==
             std::string_view(raw, raw_size);
  }

  bool as_is() const { return as_is_; }
  std::string_view decoded() const { return decoded_; }

 private:
  bool keep_ = false;
  bool as_is_ = true;
  std::string decoded_;
  std::string written_;
};

// The last member name seen in an open object, decoded: a view of the text
// for a plain name, else a copy (kept by value, so that the list of them may
// grow).
struct LastName {
  bool any = false;
  bool is_kept = false;
  std::string_view plain;
  std::string kept;

  std::string_view name() const {
    return is_kept ? std::string_view(kept) : plain;
  }
};

// Follows the scan of a text and checks it against the writer's layout:
// the white space between the tokens, the forms of strings and numbers and
// the order of member names. A fault between the entries of the top-level
// object, or in the order of their names, rules the text out; a fault
// within an entry marks the entry for rewriting.
class LayoutSink : public json::NullJsonSink {
 public:
  LayoutSink(std::string_view text, std::string_view name, WriterLayout* out)
      : text_(text), name_(name), out_(out) {}

  bool in_layout() const { return in_layout_; }

  void ObjectBegin(json::JsonToken brace, int) { Open(brace, '{'); }
  void ArrayBegin(json::JsonToken bracket, int) { Open(bracket, '['); }
  void ObjectEnd(json::JsonToken brace, int) { Close(brace); }
  void ArrayEnd(json::JsonToken bracket, int) { Close(bracket); }

  StringCheck* NameDecoder(size_t) {
    check_.Start(true);
    return &check_;
  }
  StringCheck* StringDecoder(size_t) {
    check_.Start(false);
    return &check_;
  }

  void Name(const json::JsonStringToken& token) {
    size_t depth = open_.size();
    bool top = depth == 1;
    Expect(token, json::LineBreak(depth, last_ == kValue), top);
    std::string_view decoded = token.plain ? token.body() : check_.decoded();
    LastName& last = last_names_[depth];
    if (last.any && !(last.name() < decoded)) Fault(top);
    last.any = true;
    last.is_kept = !token.plain;
    if (token.plain) {
      last.plain = decoded;
    } else {
      last.kept.assign(decoded);
    }
    bool as_is = token.plain ? WrittenAsIs(token.body()) : check_.as_is();
    if (top) {
      StartEntry(token, decoded, as_is);
    } else if (!as_is) {
      entry_as_is_ = false;
    }
    Advance(token, kName);
  }

  void String(const json::JsonStringToken& token) {
    Scalar(token, token.plain ? WrittenAsIs(token.body()) : check_.as_is());
  }
  void Number(json::JsonToken token) {
    Scalar(token, NumberWrittenAsIs(token.raw));
  }
  void Literal(json::JsonLiteral, json::JsonToken token) {
    Scalar(token, true);
  }

 private:
  enum Last { kOpen, kName, kValue };

  // A fault in the layout: of the text when `top`, else of the entry.
  void Fault(bool top) {
    if (top) {
      in_layout_ = false;
    } else {
      entry_as_is_ = false;
    }
  }

  // Checks the white space (and comma or colon) before `token`.
  void Expect(json::JsonToken token, std::string_view expected, bool top) {
    if (text_.substr(last_end_, token.offset - last_end_) != expected) {
      Fault(top);
    }
  }

  void Advance(json::JsonToken token, Last last) {
    last_ = last;
    last_end_ = token.end();
  }

  void BeforeValue(json::JsonToken token) {
    if (open_.empty()) {
      // The text itself must begin with the top-level "{".
      if (token.offset != 0 || token.raw != "{") in_layout_ = false;
      return;
    }
    if (open_.back() == '{') {
      Expect(token, json::kNameSeparator, false);
      if (open_.size() == 1) value_offset_ = token.offset;
    } else {
      Expect(token, json::LineBreak(open_.size(), last_ == kValue), false);
    }
  }

  void Open(json::JsonToken token, char bracket) {
    BeforeValue(token);
    open_.push_back(bracket);
    if (bracket == '{') {
      if (last_names_.size() <= open_.size()) {
        last_names_.resize(open_.size() + 1);
      }
      last_names_[open_.size()].any = false;
    }
    Advance(token, kOpen);
  }

  void Close(json::JsonToken token) {
    size_t depth = open_.size();
    bool top = depth == 1;
    Expect(
        token,
        last_ == kOpen ? std::string_view() : json::LineBreak(depth - 1, false),
        top);
    open_.pop_back();
    Advance(token, kValue);
    if (top) {
      if (token.end() != text_.size()) in_layout_ = false;
      EndText();
    } else if (depth == 2) {
      EndEntry(token.end());
    }
  }

  void Scalar(json::JsonToken token, bool as_is) {
    BeforeValue(token);
    if (open_.empty()) return;  // no object: BeforeValue ruled it out
    if (!as_is) entry_as_is_ = false;
    Advance(token, kValue);
    if (open_.size() == 1) EndEntry(token.end());
  }

  void StartEntry(json::JsonToken name, std::string_view decoded, bool as_is) {
    entry_offset_ = name.offset;
    name_size_ = name.raw.size();
    entry_as_is_ = as_is;
    if (placed_) return;
    int order = decoded.compare(name_);
    if (order == 0) {
      placed_ = true;
      replacing_ = true;
    } else if (order > 0) {
      placed_ = true;
      out_->edits.push_back(LayoutEdit{LayoutEdit::kNewEntry,
                                       entry_offset_,
                                       0,
                                       {},
                                       catalog::kEntrySeparator,
                                       0,
                                       0});
    }
  }

  void EndEntry(size_t end) {
    size_t size = end - entry_offset_;
    if (out_->entries != nullptr) {
      out_->entries->push_back(
          EntrySpan{entry_offset_, size, entry_as_is_ && !replacing_});
    }
    if (replacing_) {
      replacing_ = false;
      out_->edits.push_back(LayoutEdit{LayoutEdit::kNewEntry,
                                       entry_offset_,
                                       size,
                                       {},
                                       {},
                                       name_size_,
                                       value_offset_});
    } else if (!entry_as_is_) {
      out_->edits.push_back(LayoutEdit{LayoutEdit::kRewrite,
                                       entry_offset_,
                                       size,
                                       {},
                                       {},
                                       name_size_,
                                       value_offset_});
    }
    any_entry_ = true;
    last_entry_end_ = end;
  }

  // At the closing brace of the top-level object: a name after all others
  // goes last.
  void EndText() {
    if (placed_) return;
    if (any_entry_) {
      out_->edits.push_back(LayoutEdit{LayoutEdit::kNewEntry,
                                       last_entry_end_,
                                       0,
                                       catalog::kEntrySeparator,
                                       {},
                                       0,
                                       0});
    } else {
      out_->edits.push_back(LayoutEdit{LayoutEdit::kNewEntry, 1, 0,
                                       catalog::kFirstEntryBreak,
                                       catalog::kLastEntryBreak, 0, 0});
    }
  }

  std::string_view text_;
  std::string_view name_;
  WriterLayout* out_;
  bool in_layout_ = true;

  std::string open_;  // the opening bracket of each open array or object
  std::vector<LastName> last_names_;  // by depth
  Last last_ = kValue;
  size_t last_end_ = 0;  // just past the last token
  StringCheck check_;

  // The top-level entry under way, and where the new one goes.
  size_t entry_offset_ = 0;
  size_t name_size_ = 0;
  size_t value_offset_ = 0;
  bool entry_as_is_ = true;
  bool placed_ = false;
  bool replacing_ = false;
  bool any_entry_ = false;
  size_t last_entry_end_ = 0;
};

}  // namespace

bool FindLayoutEdits(std::string_view text, std::string_view name,
                     WriterLayout* layout) {
  // Most texts in another layout show it in their first bytes: those are
  // not scanned at all.
  if (text != catalog::kEmptyCatalogue &&
      !(text.starts_with('{') &&
        text.substr(1).starts_with(catalog::kFirstEntryBreak) &&
        text.substr(1 + catalog::kFirstEntryBreak.size()).starts_with('"'))) {
    return false;
  }
  layout->edits.clear();
  if (layout->entries != nullptr) layout->entries->clear();
  LayoutSink sink(text, name, layout);
  return json::ScanJson(text, catalog::kMaxCatalogueDepth, &sink) ==
             json::JsonError::kNone &&
         sink.in_layout();
}

}  // namespace store

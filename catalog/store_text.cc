#include "catalog/store_text.h"

#include <optional>
#include <utility>

#include "catalog/json_reader.h"
#include "catalog/writer_layout.h"

namespace catalog {
namespace {

// Appends the entry as encodeCatalogue writes it among others: its name,
// ": " and its value at the first level of nesting.
void AppendEntry(std::string* out, std::string name, CatalogueValue value) {
  CatalogueTable table;
  table.emplace_back(std::move(name), std::move(value));
  std::string text = encodeCatalogue(table);
  // The text is "{\n " + the entry + "\n}".
  out->append(text, 3, text.size() - 5);
}

// Appends the entry of `text` that `edit` names as encoding writes what
// decoding makes of it. False when the entry cannot be read, which the
// layout check that named it rules out.
bool AppendRewritten(std::string* out, std::string_view text,
                     const LayoutEdit& edit) {
  JsonValue name;
  JsonValue value;
  if (ReadJson(text.substr(edit.offset, edit.name_size), kMaxCatalogueDepth,
               &name) != JsonError::kNone ||
      name.AsString() == nullptr ||
      ReadJson(text.substr(edit.value_offset,
                           edit.offset + edit.size - edit.value_offset),
               kMaxCatalogueDepth, &value) != JsonError::kNone) {
    return false;
  }
  AppendEntry(out, *name.AsString(), std::move(value));
  return true;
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

void StoredText::TakeFresh() {
  if (fresh_.size() == fresh_taken_) return;
  spans_.push_back(Span{true, fresh_taken_, fresh_.size() - fresh_taken_});
  fresh_taken_ = fresh_.size();
}

bool StoreByCopying(std::string_view text, const std::string& name,
                    const Tools& tools, StoredText* stored) {
  WriterLayout layout;
  if (!FindLayoutEdits(text, name, &layout)) return false;
  StoredText result;
  size_t at = 0;
  for (const LayoutEdit& edit : layout.edits) {
    result.Copy(at, edit.offset - at);
    std::string* fresh = result.Fresh();
    fresh->append(edit.before);
    if (edit.kind == LayoutEdit::kNewEntry) {
      AppendEntry(fresh, name, tools);
    } else if (!AppendRewritten(fresh, text, edit)) {
      return false;
    }
    fresh->append(edit.after);
    at = edit.offset + edit.size;
  }
  result.Copy(at, text.size() - at);
  *stored = std::move(result);
  return true;
}

CatalogueProblem StoreByDecoding(std::string* text, const std::string& name,
                                 const Tools& tools, StoredText* stored) {
  CatalogueProblem problem;
  std::optional<JsonObject> decoded = decodeCatalogue(*text, &problem);
  if (problem != CatalogueProblem::kNone &&
      problem != CatalogueProblem::kBlank) {
    return problem;
  }
  std::string().swap(*text);
  CatalogueTable table;
  if (decoded) table = ToCatalogueTable(std::move(*decoded));
  decoded.reset();
  SetEntry(&table, name, tools);
  StoredText result;
  *result.Fresh() = encodeCatalogue(table);
  *stored = std::move(result);
  return problem;
}

}  // namespace catalog

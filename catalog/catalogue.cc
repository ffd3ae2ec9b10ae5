/*
 * Converts between the text of a catalogue and its values in memory. Decoding and checking use one
 * depth limit and sort JSON errors into the same problems, so a check can stand in for a decode
 * when only the verdict is wanted. Encoding writes the entries in the order the table holds them
 * and does not sort. That order comes from the decoded object and is kept by SetEntry, whose
 * binary search in turn depends on it.
 */
#include "catalog/catalogue.h"

#include <algorithm>

#include "catalog/catalogue_layout.h"
#include "catalog/entry_record.h"
#include "json/json_reader.h"
#include "json/json_scan.h"
#include "json/json_writer.h"

namespace catalog {
namespace {

// One member of a record at `depth`, on its line. The names are plain
// letters, which the writer writes as they stand.
void AppendRecordMember(std::string* out, std::string_view name,
                        std::string_view value, int depth) {
  json::AppendLineBreak(out, depth);
  out->push_back('"');
  out->append(name);
  out->push_back('"');
  out->append(json::kNameSeparator);
  json::AppendJsonString(out, value);
}

// Members go one level deeper than the closing brace: at depth 1 they are indented by two blanks
// and the brace by one. The order Type, Data, Method is fixed here and is not the byte order of
// the names.
void AppendTools(std::string* out, const Tools& tools, int depth) {
  out->push_back('{');
  AppendRecordMember(out, kTypeField, tools.type, depth + 1);
  out->push_back(',');
  AppendRecordMember(out, kDataField, tools.data, depth + 1);
  out->push_back(',');
  AppendRecordMember(out, kMethodField, tools.method, depth + 1);
  json::AppendLineBreak(out, depth);
  out->push_back('}');
}

// About the size of `value` written at `depth`: its strings and layout,
// without escapes.
size_t EstimatedSize(const json::JsonValue& value, int depth) {
  // The two extra bytes are the quotation marks.
  if (const std::string* s = value.AsString()) return s->size() + 2;
  size_t size = 8;
  if (const json::JsonArray* array = value.AsArray()) {
    for (const json::JsonValue& element : *array) {
      // Beside the element itself: a line break, depth + 1 blanks and a comma, which makes depth +
      // 3.
      size +=
          EstimatedSize(element, depth + 1) + static_cast<size_t>(depth) + 3;
    }
  } else if (const json::JsonObject* object = value.AsObject()) {
    for (const json::JsonMember& member : *object) {
      size += member.first.size() + EstimatedSize(member.second, depth + 1) +
              static_cast<size_t>(depth) + 6;
    }
  }
  return size;
}

// For a text that is valid JSON: whether its value is an object, which is
// to say that it begins with "{".
bool HoldsObject(std::string_view text) {
  // The test against `end` must come before the read, since a blank text leaves `first` there.
  const char* end = text.data() + text.size();
  const char* first = json::SkipJsonSpace(text.data(), end);
  return first != end && *first == '{';
}

}  // namespace

std::optional<json::JsonObject> DecodeCatalogue(std::string_view text,
                                                CatalogueProblem* problem) {
  json::JsonValue value;
  switch (json::ReadJson(text, kMaxCatalogueDepth, &value)) {
    case json::JsonError::kNone:
      break;
    case json::JsonError::kTooDeep:
      *problem = CatalogueProblem::kTooDeep;
      return std::nullopt;
    // A blank text is invalid JSON too, so it is told apart only after the reading has failed; a
    // valid text is not scanned for it.
    case json::JsonError::kInvalid:
      *problem = json::IsJsonWhiteSpace(text) ? CatalogueProblem::kBlank
                                              : CatalogueProblem::kInvalid;
      return std::nullopt;
  }
  json::JsonObject* object = value.AsObject();
  if (object == nullptr) {
    *problem = CatalogueProblem::kNotObject;
    return std::nullopt;
  }
  *problem = CatalogueProblem::kNone;
  // `object` points into the local `value`, so its members can be moved out instead of copied.
  return std::move(*object);
}

std::optional<json::JsonObject> DecodeCatalogue(std::string_view text) {
  CatalogueProblem problem;
  return DecodeCatalogue(text, &problem);
}

CatalogueProblem CheckCatalogue(std::string_view text) {
  switch (json::CheckJson(text, kMaxCatalogueDepth)) {
    case json::JsonError::kNone:
      break;
    case json::JsonError::kTooDeep:
      return CatalogueProblem::kTooDeep;
    case json::JsonError::kInvalid:
      return json::IsJsonWhiteSpace(text) ? CatalogueProblem::kBlank
                                          : CatalogueProblem::kInvalid;
  }
  // The text has passed CheckJson by now, so its first byte after white space settles the kind of
  // its value.
  return HoldsObject(text) ? CatalogueProblem::kNone
                           : CatalogueProblem::kNotObject;
}

std::string NoCatalogueMessage(std::string_view path, std::string_view text) {
  json::JsonErrorPlace place;
  switch (json::CheckJson(text, kMaxCatalogueDepth, &place)) {
    case json::JsonError::kNone:
      if (HoldsObject(text)) return "";
      return std::string(path) + ": the top level is not an object";
    case json::JsonError::kTooDeep:
    case json::JsonError::kInvalid:
      break;
  }
  // From here on the text is broken or blank. A blank one has no fault worth a place, so `place`
  // is used only after this test.
  if (json::IsJsonWhiteSpace(text)) return "";
  json::TextPosition position = json::PositionOf(text, place.offset);
  return std::string(path) + ":" + std::to_string(position.line) + ":" +
         std::to_string(position.column) + ": " +
         json::JsonFaultText(place.fault, kMaxCatalogueDepth);
}

std::string EncodeCatalogue(const CatalogueTable& table) {
  // Without this case an empty table would get kLastEntryBreak between its braces.
  if (table.empty()) return std::string(kEmptyCatalogue);
  std::string out;
  // Reserving about the final size spares the text's regrowth, which for a
  // large catalogue costs as much as the encoding.
  size_t estimate = 2;
  for (const CatalogueEntry& entry : table) {
    // The name's quotes, the separator, the comma and the line break with its one blank take seven
    // of these 8 bytes.
    estimate += entry.first.size() + 8;
    if (const Tools* tools = std::get_if<Tools>(&entry.second)) {
      // A record of three empty strings takes 47 bytes from brace to brace.
      estimate +=
          tools->type.size() + tools->data.size() + tools->method.size() + 48;
    } else {
      estimate +=
          EstimatedSize(std::get<json::JsonValue>(entry.second), kEntryDepth);
    }
  }
  // The extra eighth leaves room for escapes, which the estimate does not count: an "&", for one,
  // grows from one byte to six. An estimate that is too low costs only a regrowth, not a wrong
  // text.
  out.reserve(estimate + estimate / 8);
  out.push_back('{');
  for (size_t i = 0; i < table.size(); ++i) {
    // The break goes before each entry, not after it, so the last entry gets no comma.
    out.append(i == 0 ? kFirstEntryBreak : kEntrySeparator);
    if (const Tools* tools = std::get_if<Tools>(&table[i].second)) {
      AppendCatalogueEntry(&out, table[i].first, *tools);
    } else {
      AppendCatalogueEntry(&out, table[i].first,
                           std::get<json::JsonValue>(table[i].second));
    }
  }
  out.append(kLastEntryBreak);
  out.push_back('}');
  return out;
}

// Neither overload writes the line break or the comma around an entry; the caller places them.
void AppendCatalogueEntry(std::string* out, std::string_view name,
                          const json::JsonValue& value) {
  json::AppendJsonName(out, name);
  json::AppendJsonValue(out, value, kEntryDepth);
}

void AppendCatalogueEntry(std::string* out, std::string_view name,
                          const Tools& tools) {
  json::AppendJsonName(out, name);
  AppendTools(out, tools, kEntryDepth);
}

// Keeps the order of `decoded` without sorting or looking for duplicates, so `decoded` must
// already be ascending with each name once. Each value becomes the JsonValue alternative, even one
// shaped like a Tools record.
CatalogueTable ToCatalogueTable(json::JsonObject decoded) {
  CatalogueTable table;
  table.reserve(decoded.size());
  for (json::JsonMember& member : decoded) {
    table.emplace_back(std::move(member.first), std::move(member.second));
  }
  return table;
}

// The table must be in order on entry, or the search may miss an existing name and add it twice.
// std::string compares its bytes as unsigned, which is the table's order.
void SetEntry(CatalogueTable* table, std::string name, Tools tools) {
  auto it =
      std::lower_bound(table->begin(), table->end(), name,
                       [](const CatalogueEntry& entry, const std::string& n) {
                         return entry.first < n;
                       });
  // `it` is the end when the name sorts after every entry, so that is tested before `it` is read.
  if (it != table->end() && it->first == name) {
    it->second = std::move(tools);
  } else {
    // Inserting before the first greater name keeps the order: with "b" and "d" in the table, "c"
    // goes in front of "d". Later entries shift, so pointers into the table do not outlast this
    // call.
    table->emplace(it, std::move(name), std::move(tools));
  }
}

}  // namespace catalog

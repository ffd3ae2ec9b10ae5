#ifndef CATALOG_CATALOGUE_H_
#define CATALOG_CATALOGUE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/json_value.h"

namespace catalog {

// The record of one catalogue entry, as the entry tool stores it.
struct Tools {
  std::string type;    // a type name of the type list, or empty
  std::string data;    // the entry's finished Markdown table row, no line end
  std::string method;  // free text

  friend bool operator==(const Tools&, const Tools&) = default;
};

// A value of a catalogue table: an entry as it was read back, or a record
// just made. A Tools record is written with its members in field order.
using CatalogueValue = std::variant<json::JsonValue, Tools>;
using CatalogueEntry = std::pair<std::string, CatalogueValue>;
// Entries in ascending byte order of their names, each name once.
using CatalogueTable = std::vector<CatalogueEntry>;

// Deepest nesting of arrays and objects that a catalogue may have (the
// top-level object is level 1). A deeper text is no catalogue; the limit keeps
// reading, writing and freeing a value within a small, bounded stack.
inline constexpr int kMaxCatalogueDepth = 1000;

// Decodes the text of data.json. Returns the decoded catalogue (entry name to
// value) when `text` is one valid JSON text (RFC 8259) whose top-level value
// is an object; std::nullopt otherwise: an empty text, invalid JSON (a
// byte-order mark or anything but white space after the value included), a
// top level of another kind, or nesting deeper than kMaxCatalogueDepth.
// Repeated member names keep their last occurrence; bytes that are not valid
// UTF-8 become U+FFFD one byte at a time, and so does an escaped surrogate
// that is not part of a valid pair; a number beyond double range becomes
// null. Linear in the size of the text.
std::optional<json::JsonObject> DecodeCatalogue(std::string_view text);

// Why DecodeCatalogue gave no catalogue.
enum class CatalogueProblem {
  kNone,       // a catalogue
  kBlank,      // nothing but white space (blank, tab, CR, LF), or nothing
  kInvalid,    // not valid JSON
  kTooDeep,    // nested deeper than kMaxCatalogueDepth
  kNotObject,  // valid JSON whose top level is not an object
};

// DecodeCatalogue, telling also why there is no catalogue: sets `*problem`.
std::optional<json::JsonObject> DecodeCatalogue(std::string_view text,
                                                CatalogueProblem* problem);

// Tells what DecodeCatalogue would set `*problem` to for `text`, building no
// value (CheckJson): a check of a catalogue that takes no memory.
CatalogueProblem CheckCatalogue(std::string_view text);

// The message for a text that DecodeCatalogue rejects, naming the file as
// `path` (the name to show, e.g. "data.json"). Invalid JSON and nesting past
// kMaxCatalogueDepth name the place where the text stops being valid, in the
// form "<path>:<line>:<column>: <what is wrong>" (line and column from 1, the
// column in bytes, as PositionOf counts them; the words of JsonFaultText), for
// instance "data.json:7:1: expected a member name after \",\"" or
// "data.json:1:1: a byte-order mark is not allowed"; valid JSON of another
// kind gives "<path>: the top level is not an object". Empty for a blank
// text and for a catalogue. Reads the text again: meant for the rare text
// that was found broken.
std::string NoCatalogueMessage(std::string_view path, std::string_view text);

// Returns the exact text of data.json for `table`: one member per line,
// indented one blank per level, members in byte order of their names (a
// Tools record's in field order), strings escaped as the catalogue format
// fixes, numbers in the shortest form that reads back, no final line end.
// Never fails. Used by tests, fuzzers and benchmarks: the store of many
// entries (store::AddEntriesAsWritten) writes the same bytes an entry at a
// time with AppendCatalogueEntry, and the store of one writes through
// store_text.h, in the same layout.
std::string EncodeCatalogue(const CatalogueTable& table);

// Appends one entry as EncodeCatalogue writes it among others, after the
// line break that begins its line: its name, ": " and its value (a record's
// members in field order) at the first level of nesting.
void AppendCatalogueEntry(std::string* out, std::string_view name,
                          const json::JsonValue& value);
void AppendCatalogueEntry(std::string* out, std::string_view name,
                          const Tools& tools);

// Turns a decoded catalogue into a catalogue table, moving its entries.
// Used by tests, fuzzers, benchmarks and store::AddEntries.
CatalogueTable ToCatalogueTable(json::JsonObject decoded);

// Sets the entry `name` of `table` to `tools`, in place of whatever it held,
// or adds it at its place in the order. Used by tests, fuzzers and
// benchmarks only.
void SetEntry(CatalogueTable* table, std::string name, Tools tools);

}  // namespace catalog

#endif  // CATALOG_CATALOGUE_H_

#include "enlist/edit.h"

#include "base/quote.h"
#include "catalog/entry_record.h"
#include "row/compose.h"
#include "row/read.h"

namespace enlist {

std::string ChangedFields(const EditChanges& changes) {
  std::string words;
  auto add = [&words](bool given, std::string_view word) {
    if (!given) return;
    if (!words.empty()) words += ", ";
    words += word;
  };
  add(changes.url.has_value(), "link");
  add(changes.description.has_value(), "description");
  add(changes.type.has_value(), "type");
  add(changes.method.has_value(), "method");
  return words;
}

base::Status EditedRecord(const std::string& name,
                          const json::JsonValue& current,
                          const EditChanges& changes,
                          std::string_view code_host,
                          std::string_view badge_base, catalog::Tools* record) {
  catalog::EntryView stored;
  bool shaped = catalog::ReadEntryRecord(current, &stored);
  std::optional<row::RowFields> read;
  if (shaped) {
    read = row::ReadComposedRow(stored.data, stored.type, stored.method, name);
  }
  if (!read && !(changes.url && changes.description)) {
    return base::Status::Error("the row of " + base::QuoteForMessage(name) +
                               " cannot be read; give -url and -desc");
  }

  row::RowFields fields;
  fields.type = changes.type ? *changes.type : std::string(stored.type);
  fields.method = changes.method ? *changes.method : std::string(stored.method);
  fields.name = changes.name ? *changes.name : name;
  fields.description =
      changes.description ? *changes.description : read->description;
  // The link's layout, as for a new entry of that link: a kept link is
  // classified as if it were given again.
  Classification link;
  if (changes.url) {
    link = *changes.url;
  } else if (!ClassifyUrl(read->link, code_host, &link).ok()) {
    link.url.link = read->link;
  }
  fields.link = link.url.link;
  std::string data = TakesRepositoryRow(link)
                         ? row::RepositoryRow(fields, link.url.path, badge_base)
                         : row::ManualRow(fields, badge_base);
  *record = catalog::Tools{fields.type, std::move(data), fields.method};
  return base::Status::Ok();
}

}  // namespace enlist

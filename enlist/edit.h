#ifndef ENLIST_EDIT_H_
#define ENLIST_EDIT_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "catalog/catalogue.h"
#include "enlist/lookup.h"
#include "json/json_value.h"

namespace enlist {

// What -edit changes: the fields given, each in place of the entry's own.
struct EditChanges {
  std::optional<Classification> url = std::nullopt;  // -url, parsed
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> type = std::nullopt;
  std::optional<std::string> method = std::nullopt;
};

// The words of the fields that `changes` gives but the name, in row order
// and separated by ", " ("link, description, type"); empty when it gives
// the name alone.
std::string ChangedFields(const EditChanges& changes);

// Makes the record of the entry `name`, which holds `current`, with
// `changes`: the fields not given are kept, the type and the method from
// their members, the link and the description read back from the row
// (row::ReadComposedRow). The row is composed again from the fields as a
// new entry's row (row::RepositoryRow for a link whose row takes that
// layout, TakesRepositoryRow; row::ManualRow otherwise), with the badges
// of `badge_base` and the name given or `name`. A link's layout is told
// by its host against `code_host`. Fails with "the row of \"<name>\"
// cannot be read; give -url and -desc" for a row of neither layout, or a
// value that is no record, unless both are given.
base::Status EditedRecord(const std::string& name,
                          const json::JsonValue& current,
                          const EditChanges& changes,
                          std::string_view code_host,
                          std::string_view badge_base, catalog::Tools* record);

}  // namespace enlist

#endif  // ENLIST_EDIT_H_

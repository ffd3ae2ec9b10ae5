#ifndef TABULATE_GROUPING_H_
#define TABULATE_GROUPING_H_

#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/json_value.h"
#include "tabulate/entry_table.h"

namespace tabulate {

// From group key (Type + "/" + Method) to the group's entry table (entry
// name to row text). Every entry table holds at least one entry. The keys
// are in no order; SortedGroups gives the groups in byte order of the keys.
using GroupTable = std::unordered_map<std::string, Table>;
using Group = GroupTable::value_type;

// Returns the groups of `groups` in ascending byte order of their keys.
std::vector<const Group*> SortedGroups(const GroupTable& groups);

// What the text of data.json gives the run: its entries, or what is wrong
// with it.
struct LoadedCatalogue {
  catalog::JsonObject entries;
  // One message per fault, without the file name, in entry-name order, e.g.
  // "is not valid JSON" or "entry \"x\": Type is not a string". Empty when
  // the catalogue can be published.
  std::vector<std::string> problems;
};

// Decodes the text of data.json. An empty text, or one of white space
// alone, gives no entries and no problems, and so does "{}".
// A text that decodeCatalogue rejects gives one problem. Otherwise every entry
// must be an object whose Type, Data and Method members are strings (further
// members are fine); each entry that is not gives one problem naming it.
LoadedCatalogue LoadCatalogue(std::string_view text);

// Returns `name` between double quotes, with quote, backslash and control
// bytes escaped (\", \\, \n, \r, \t, \xNN), so that any entry name reads as
// one unambiguous piece of a message.
std::string QuoteName(std::string_view name);

// Groups the entries of `catalogue`, visiting them group by group (the
// groups in the order of their first entry by name, each group's entries by
// name). For each entry it prints on `out` the entry's group as it stood
// before the entry joined it: "<nil>" when the group is new, else the
// group's entry table in the printed form, each followed by "\n". The entry
// then joins the group through mergeKeys, with its one-entry table as left
// and the group's table as right. Rows are moved out of `catalogue`, not
// copied. Entries of another shape (which LoadCatalogue reports) are
// skipped. The lines are made in the memory of *scratch when given (its
// content is lost), else in memory of its own. When `out` writes through an
// FdOutputBuffer, the lines are handed to it by reference and `out` is
// flushed before the return.
GroupTable GroupEntries(catalog::JsonObject catalogue, std::ostream& out,
                        std::string* scratch = nullptr);

// Prints `groups` in the printed form of a table, without a line end: each
// group key in byte order, ":" and its entry table's printed form, e.g.
// "map[]" when empty.
void PrintGroupTable(const GroupTable& groups, std::ostream& out);

}  // namespace tabulate

#endif  // TABULATE_GROUPING_H_

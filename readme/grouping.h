#ifndef README_GROUPING_H_
#define README_GROUPING_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/catalogue_view.h"
#include "readme/entry_table.h"

namespace readme {

// One group of the group table: its key (row::GroupKey) and its entry
// table (entry name to row text), which holds at least one entry.
struct Group {
  std::string key;
  Table entries;
};

// The group table: its groups in ascending byte order of their keys, each
// key once.
using GroupTable = std::vector<Group>;

// The groups of `entries` (in ascending byte order of their names, each name
// once, as LoadCatalogue gives them) in the order in which GroupEntries
// visits them: `keys` holds each group key (row::GroupKey) once, in
// byte order, and the entries of group g are entries[members[i]] for i from
// begin[g] to begin[g + 1] - 1, in name order. So `members` lists every
// entry, group after group.
struct GroupOrder {
  std::vector<std::string> keys;
  std::vector<std::size_t> begin;  // keys.size() + 1 of them
  std::vector<std::uint32_t> members;
};
GroupOrder OrderGroups(const std::vector<catalog::EntryView>& entries);

// Groups `entries`, which stand in ascending byte order of their names, each
// name once (as LoadCatalogue gives them). The entries are visited group by
// group, the groups in byte order of their keys, each group's entries by
// name. For each entry it prints on `out` the entry's group as it stood
// before the entry joined it: "<nil>" when the group is new, else the
// group's entry table in the printed form, each followed by "\n". The entry
// then joins the group: MergeKeys merges its one-entry table into the
// group's table. The tables refer to the rows of `entries`,
// which must outlive them. When `out` writes through a
// files::FdOutputBuffer, the lines are handed to it by reference, and `out`
// is flushed before the return.
GroupTable GroupEntries(const std::vector<catalog::EntryView>& entries,
                        std::ostream& out);

// Prints `groups` in the printed form of a table, without a line end: each
// group key in byte order, ":" and its entry table's printed form, e.g.
// "map[]" when empty.
void PrintGroupTable(const GroupTable& groups, std::ostream& out);

}  // namespace readme

#endif  // README_GROUPING_H_

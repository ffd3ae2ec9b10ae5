#ifndef TABULATE_ENTRY_TABLE_H_
#define TABULATE_ENTRY_TABLE_H_

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <variant>

namespace tabulate {

struct Value;

// A value is held through a shared pointer so that merging stores the value
// itself, not a copy: after a merge both tables refer to the same value, and
// a nested table changed through one is changed for the other too. A null
// pointer is an absent value.
using ValuePtr = std::shared_ptr<Value>;

// A table from byte string to value, its keys in ascending byte order
// (std::string compares as unsigned bytes, a prefix first).
using Table = std::map<std::string, ValuePtr, std::less<>>;

// A value of an entry table: a text (an entry's row) or a nested table.
struct Value {
  std::variant<std::string, Table> content;
};

// Returns a new value holding `text`.
ValuePtr MakeText(std::string text);
// Returns a new value holding `table`.
ValuePtr MakeTable(Table table);

// Merges `right` into `left` in place and returns `left` (the same table).
// A key that only `right` holds is stored in `left` with right's value
// pointer, not a copy. A key that both hold, with a table on both sides, is
// merged recursively: left's nested table is changed in place, and so is
// every table that shares it. A key that both hold where either value is not
// a table (a text or absent) keeps left's value: the newer entry wins, and
// right is never changed. Keys that only `left` holds stay as they are.
Table& mergeKeys(Table& left, const Table& right);

// Prints `table` on `out` in the printed form of a table, without a line
// end: "map[" then "key:value" for each key in byte order, separated by one
// blank, then "]". A text prints as its bytes, a nested table in this same
// form, an absent value as "<nil>".
void PrintTable(const Table& table, std::ostream& out);

}  // namespace tabulate

#endif  // TABULATE_ENTRY_TABLE_H_

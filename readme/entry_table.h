#ifndef README_ENTRY_TABLE_H_
#define README_ENTRY_TABLE_H_

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace readme {

struct Value;

// A value is held through a shared pointer so that merging stores the value
// itself, not a copy: after a merge both tables refer to the same value, and
// a nested table changed through one is changed for the other too. A null
// pointer is an absent value.
using ValuePtr = std::shared_ptr<Value>;
using TableEntry = std::pair<std::string, ValuePtr>;

// A table from byte string to value. Its entries are kept in one vector in
// ascending byte order of their keys (std::string compares as unsigned
// bytes, a prefix first), each key once: walking a group to print it then
// reads memory in order, which matters when each of 50,000 entries prints
// its whole group.
class Table {
 public:
  Table() = default;
  // Makes a table of `entries` in any order; a repeated key keeps its last
  // value.
  Table(std::initializer_list<TableEntry> entries);

  // Sets `key` to `value`, adding the key or replacing its value.
  void Set(std::string key, ValuePtr value);
  // Makes room for `size` entries in all, so that adding up to that many
  // allocates nothing.
  void Reserve(std::size_t size) { entries_.reserve(size); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<TableEntry>::const_iterator begin() const {
    return entries_.begin();
  }
  std::vector<TableEntry>::const_iterator end() const { return entries_.end(); }

 private:
  friend Table& MergeKeys(Table& left, const Table& right);
  std::vector<TableEntry> entries_;
};

// A value of an entry table: a text (an entry's row) or a nested table. A
// text is a view: the catalogue it comes from outlives the tables of a run.
struct Value {
  std::variant<std::string_view, Table> content;
};

// Returns a new value holding `text`, which must outlive it.
ValuePtr MakeText(std::string_view text);

// Merges `right` into `left` in place and returns `left` (the same table).
// A key that only `right` holds is stored in `left` with right's value
// pointer, not a copy. A key that both hold, with a table on both sides, is
// merged recursively: left's nested table is changed in place, and so is
// every table that shares it. A key that both hold where either value is not
// a table (a text or absent) keeps left's value: the newer entry wins, and
// right is never changed. Keys that only `left` holds stay as they are.
// Linear in the sizes of both tables.
Table& MergeKeys(Table& left, const Table& right);

// Prints `table` on `out` in the printed form of a table, without a line
// end: "map[" then "key:value" for each key in byte order, separated by one
// blank, then "]". A text prints as its bytes, a nested table in this same
// form, an absent value as "<nil>".
void PrintTable(const Table& table, std::ostream& out);

}  // namespace readme

#endif  // README_ENTRY_TABLE_H_

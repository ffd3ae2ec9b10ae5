#include "readme/entry_table.h"

#include <algorithm>
#include <iterator>

namespace readme {
namespace {

bool KeyLess(const TableEntry& entry, std::string_view key) {
  return entry.first < key;
}

Table* AsTable(const ValuePtr& value) {
  return value ? std::get_if<Table>(&value->content) : nullptr;
}

}  // namespace

Table::Table(std::initializer_list<TableEntry> entries) {
  for (const TableEntry& entry : entries) Set(entry.first, entry.second);
}

void Table::Set(std::string key, ValuePtr value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(),
                             std::string_view(key), KeyLess);
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    entries_.emplace(it, std::move(key), std::move(value));
  }
}

ValuePtr MakeText(std::string_view text) {
  return std::make_shared<Value>(Value{text});
}

Table& MergeKeys(Table& left, const Table& right) {
  // A table merged with itself (possible once nested tables are shared)
  // gains nothing.
  if (right.empty() || &left == &right) return left;
  if (left.entries_.empty() ||
      left.entries_.back().first < right.entries_.front().first) {
    // Every key of `right` sorts after those of `left`, as when a group
    // gains its next entry in name order: the entries go at the end.
    left.entries_.insert(left.entries_.end(), right.entries_.begin(),
                         right.entries_.end());
    return left;
  }
  // Both tables are sorted, so one pass over the two builds the result.
  std::vector<TableEntry> merged;
  merged.reserve(left.entries_.size() + right.entries_.size());
  auto l = left.entries_.begin();
  auto r = right.entries_.begin();
  while (l != left.entries_.end() && r != right.entries_.end()) {
    int order = l->first.compare(r->first);
    if (order < 0) {
      merged.push_back(std::move(*l++));
    } else if (order > 0) {
      merged.push_back(*r++);
    } else {
      Table* left_table = AsTable(l->second);
      Table* right_table = AsTable(r->second);
      if (left_table != nullptr && right_table != nullptr) {
        MergeKeys(*left_table, *right_table);
      }
      merged.push_back(std::move(*l++));
      ++r;
    }
  }
  merged.insert(merged.end(), std::make_move_iterator(l),
                std::make_move_iterator(left.entries_.end()));
  merged.insert(merged.end(), r, right.entries_.end());
  left.entries_ = std::move(merged);
  return left;
}

namespace {

// Straight to the stream buffer: each stream-level call would cost a
// sentry, and a printed table is many small pieces.
void PrintTableTo(const Table& table, std::streambuf& out) {
  out.sputn("map[", 4);
  bool first = true;
  for (const auto& [key, value] : table) {
    if (!first) out.sputc(' ');
    first = false;
    out.sputn(key.data(), static_cast<std::streamsize>(key.size()));
    out.sputc(':');
    if (!value) {
      out.sputn("<nil>", 5);
    } else if (const auto* text =
                   std::get_if<std::string_view>(&value->content)) {
      out.sputn(text->data(), static_cast<std::streamsize>(text->size()));
    } else {
      PrintTableTo(std::get<Table>(value->content), out);
    }
  }
  out.sputc(']');
}

}  // namespace

void PrintTable(const Table& table, std::ostream& out) {
  if (std::ostream::sentry ok(out); ok) PrintTableTo(table, *out.rdbuf());
}

}  // namespace readme

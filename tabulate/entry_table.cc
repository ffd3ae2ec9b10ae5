#include "tabulate/entry_table.h"

#include <utility>

namespace tabulate {

ValuePtr MakeText(std::string text) {
  return std::make_shared<Value>(Value{std::move(text)});
}

ValuePtr MakeTable(Table table) {
  return std::make_shared<Value>(Value{std::move(table)});
}

namespace {

Table* AsTable(const ValuePtr& value) {
  return value ? std::get_if<Table>(&value->content) : nullptr;
}

}  // namespace

Table& mergeKeys(Table& left, const Table& right) {
  // Both tables are in key order, so one walk over left finds every place:
  // a merge costs the sizes of the two tables, and inserting just before
  // the walk's position is constant time.
  auto pos = left.begin();
  for (const auto& [key, value] : right) {
    while (pos != left.end() && pos->first < key) ++pos;
    if (pos != left.end() && pos->first == key) {
      Table* left_table = AsTable(pos->second);
      Table* right_table = AsTable(value);
      if (left_table != nullptr && right_table != nullptr) {
        mergeKeys(*left_table, *right_table);
      }
      continue;
    }
    left.emplace_hint(pos, key, value);
  }
  return left;
}

namespace {

void PrintValue(const ValuePtr& value, std::ostream& out) {
  if (!value) {
    out << "<nil>";
  } else if (const auto* text = std::get_if<std::string>(&value->content)) {
    out.write(text->data(), static_cast<std::streamsize>(text->size()));
  } else {
    PrintTable(std::get<Table>(value->content), out);
  }
}

}  // namespace

void PrintTable(const Table& table, std::ostream& out) {
  out << "map[";
  bool first = true;
  for (const auto& [key, value] : table) {
    if (!first) out.put(' ');
    first = false;
    out.write(key.data(), static_cast<std::streamsize>(key.size()));
    out.put(':');
    PrintValue(value, out);
  }
  out.put(']');
}

}  // namespace tabulate

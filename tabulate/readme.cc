#include "tabulate/readme.h"

namespace tabulate {
namespace {

const std::string* RowText(const ValuePtr& value) {
  return value ? std::get_if<std::string>(&value->content) : nullptr;
}

}  // namespace

std::string BuildTableText(const GroupTable& groups) {
  // Both maps are ordered by bytes, so walking them is the sorted order.
  // Sizing the text first makes it one allocation of exactly its length.
  std::size_t size = kTableHeader.size();
  for (const auto& [key, entries] : groups) {
    for (const auto& [name, value] : entries) {
      const std::string* row = RowText(value);
      size += (row != nullptr ? row->size() : 0) + 2;
    }
  }
  std::string table;
  table.reserve(size);
  table.append(kTableHeader);
  for (const auto& [key, entries] : groups) {
    for (const auto& [name, value] : entries) {
      if (const std::string* row = RowText(value)) table.append(*row);
      table.append("\r\n");
    }
  }
  return table;
}

std::string JoinDocument(std::string_view head, std::string_view table,
                         std::string_view foot) {
  std::string document;
  document.reserve(head.size() + table.size() + foot.size());
  document.append(head).append(table).append(foot);
  return document;
}

}  // namespace tabulate

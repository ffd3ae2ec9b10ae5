#include "tabulate/readme.h"

#include "tabulate/huge_pages.h"

namespace tabulate {
namespace {

const std::string* RowText(const ValuePtr& value) {
  return value ? std::get_if<std::string>(&value->content) : nullptr;
}

}  // namespace

std::string BuildTableText(const GroupTable& groups, std::size_t spare) {
  // Entry tables are kept in byte order of the names; only the groups need
  // sorting. Sizing the text first makes it one allocation.
  std::vector<const Group*> sorted = SortedGroups(groups);
  std::size_t size = kTableHeader.size();
  for (const Group* group : sorted) {
    for (const auto& [name, value] : group->second) {
      const std::string* row = RowText(value);
      size += (row != nullptr ? row->size() : 0) + 2;
    }
  }
  std::string table;
  table.reserve(size + spare);
  AdviseHugePages(table.data(), table.capacity());
  table.append(kTableHeader);
  for (const Group* group : sorted) {
    for (const auto& [name, value] : group->second) {
      if (const std::string* row = RowText(value)) table.append(*row);
      table.append("\r\n");
    }
  }
  return table;
}

std::string JoinDocument(std::string_view head, std::string table,
                         std::string_view foot) {
  table.insert(0, head);
  table.append(foot);
  return table;
}

}  // namespace tabulate

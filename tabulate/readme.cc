#include "tabulate/readme.h"

#include <utility>
#include <vector>

namespace tabulate {
namespace {

const std::string* RowText(const ValuePtr& value) {
  return value ? std::get_if<std::string>(&value->content) : nullptr;
}

std::size_t TableTextSize(const std::vector<const Group*>& sorted) {
  std::size_t size = kTableHeader.size();
  for (const Group* group : sorted) {
    for (const auto& [name, value] : group->second) {
      const std::string* row = RowText(value);
      size += (row != nullptr ? row->size() : 0) + 2;
    }
  }
  return size;
}

void AppendTableText(const std::vector<const Group*>& sorted,
                     std::string* table) {
  table->append(kTableHeader);
  for (const Group* group : sorted) {
    for (const auto& [name, value] : group->second) {
      if (const std::string* row = RowText(value)) table->append(*row);
      table->append("\r\n");
    }
  }
}

}  // namespace

std::string BuildTableText(const GroupTable& groups, std::size_t spare) {
  // Entry tables are kept in byte order of the names; only the groups need
  // sorting. Sizing the text first makes it one allocation.
  std::vector<const Group*> sorted = SortedGroups(groups);
  std::string table;
  table.reserve(TableTextSize(sorted) + spare);
  AppendTableText(sorted, &table);
  return table;
}

std::string JoinDocument(std::string_view head, std::string table,
                         std::string_view foot) {
  table.insert(0, head);
  table.append(foot);
  return table;
}

Document::Document(const GroupTable& groups, std::string memory)
    : text_(std::move(memory)),
      begin_(kTemplateRoom),
      table_begin_(kTemplateRoom) {
  std::vector<const Group*> sorted = SortedGroups(groups);
  text_.clear();
  text_.reserve(kTemplateRoom + TableTextSize(sorted) + kTemplateRoom);
  text_.resize(kTemplateRoom);
  AppendTableText(sorted, &text_);
}

std::string_view Document::table() const {
  return std::string_view(text_).substr(table_begin_);
}

std::string_view Document::Join(std::string_view head, std::string_view foot) {
  if (head.size() <= begin_) {
    begin_ -= head.size();
    text_.replace(begin_, head.size(), head);
  } else {
    text_.replace(0, begin_, head);
    begin_ = 0;
    table_begin_ = head.size();
  }
  text_.append(foot);
  return std::string_view(text_).substr(begin_);
}

}  // namespace tabulate

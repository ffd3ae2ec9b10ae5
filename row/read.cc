#include "row/read.h"

namespace row {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string GroupStart(std::string_view type, std::string_view method) {
  std::string start = "| ";
  start += type;
  start += '/';
  start += method;
  return start;
}

bool BeginsWithGroup(std::string_view row, std::string_view type,
                     std::string_view method) {
  std::string start = GroupStart(type, method);
  return row.size() > start.size() && row.starts_with(start) &&
         (row[start.size()] == ' ' || row[start.size()] == '|');
}

RowLink FirstLink(std::string_view row, std::string_view name, size_t from) {
  RowLink link;
  size_t open = row.find('[', from);
  while (open != std::string_view::npos && open > 0 && row[open - 1] == '!') {
    open = row.find('[', open + 1);
  }
  if (open == std::string_view::npos) return link;
  std::string_view rest = row.substr(open + 1);
  size_t text_size;
  if (rest.size() >= name.size() + 2 && rest.starts_with(name) &&
      rest.substr(name.size(), 2) == "](") {
    text_size = name.size();
  } else {
    text_size = rest.find("](");
    if (text_size == std::string_view::npos) return link;
  }
  std::string_view target = rest.substr(text_size + 2);
  size_t close = std::string_view::npos;
  for (size_t i = target.find(')'); i != std::string_view::npos;
       i = target.find(')', i + 1)) {
    if (i + 1 == target.size() || target[i + 1] == ' ' ||
        target[i + 1] == '|') {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) close = target.find(')');
  if (close == std::string_view::npos) return link;
  link.found = true;
  link.text = rest.substr(0, text_size);
  link.target = target.substr(0, close);
  return link;
}

RowLink EntryLink(std::string_view row, std::string_view type,
                  std::string_view method, std::string_view name) {
  size_t from =
      BeginsWithGroup(row, type, method) ? GroupStart(type, method).size() : 0;
  return FirstLink(row, name, from);
}

size_t CountCells(std::string_view row) {
  while (!row.empty() && IsBlank(row.front())) row.remove_prefix(1);
  while (!row.empty() && IsBlank(row.back())) row.remove_suffix(1);
  if (row.empty()) return 0;
  if (row.front() == '|') row.remove_prefix(1);
  // As GitHub splits a row: a bar after a backslash is text, whatever
  // stands before the backslash.
  auto splits = [&row](size_t i) {
    return row[i] == '|' && (i == 0 || row[i - 1] != '\\');
  };
  size_t cells = 1;
  for (size_t i = row.find('|'); i != std::string_view::npos;
       i = row.find('|', i + 1)) {
    if (splits(i)) ++cells;
  }
  // A trailing bar closes the last cell rather than starting one.
  if (!row.empty() && splits(row.size() - 1)) --cells;
  return cells;
}

}  // namespace row

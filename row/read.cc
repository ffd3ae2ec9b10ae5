#include "row/read.h"

#include "base/ascii.h"
#include "row/compose.h"
#include "web/url.h"

namespace row {
namespace {

// What a row holds before its group key.
constexpr std::string_view kBeforeGroupKey = "| ";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// As GitHub splits a row: a bar after a backslash is text, whatever stands
// before the backslash.
bool SplitsCells(std::string_view row, size_t i) {
  return row[i] == '|' && (i == 0 || row[i - 1] != '\\');
}

// The offset of the first bar at or after `from` that splits cells, or npos.
size_t NextCellBar(std::string_view row, size_t from) {
  for (size_t i = row.find('|', from); i != std::string_view::npos;
       i = row.find('|', i + 1)) {
    if (SplitsCells(row, i)) return i;
  }
  return std::string_view::npos;
}

// Removes `suffix` from the end of `*text`; false, with `*text` unchanged,
// when it does not end so.
bool CutSuffix(std::string_view* text, std::string_view suffix) {
  if (!text->ends_with(suffix)) return false;
  text->remove_suffix(suffix.size());
  return true;
}

// The description of a repository row whose link is `link`, from `tail`,
// what follows the link's ") | ": the description and the badges of the
// link's path.
std::optional<std::string_view> RepositoryDescription(std::string_view tail,
                                                      std::string_view link) {
  web::ParsedUrl url;
  if (!web::ParseUrl(link, &url).ok()) return std::nullopt;
  const std::string& path = url.path;
  // From the end: "/github/languages/top" + path + ") |", the badge base,
  // ") | ![](", "/github/stars" + path, the badge base, " | ![](".
  if (!CutSuffix(&tail, std::string(kLanguageBadgePath) + path + ") |")) {
    return std::nullopt;
  }
  constexpr std::string_view kBetween = ") | ![](";
  size_t between = tail.rfind(kBetween);
  if (between == std::string_view::npos) return std::nullopt;
  std::string_view badge_base = tail.substr(between + kBetween.size());
  tail = tail.substr(0, between);
  if (!CutSuffix(&tail, std::string(kStarsBadgePath) + path) ||
      !CutSuffix(&tail, badge_base) || !CutSuffix(&tail, " | ![](")) {
    return std::nullopt;
  }
  return tail;
}

// The description of a manual row from `tail`, what follows the link's
// ") |  ": the description and two equal static badges.
std::optional<std::string_view> ManualDescription(std::string_view tail) {
  size_t last = tail.rfind("|![](");
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view badge = tail.substr(last);
  tail = tail.substr(0, last);
  if (!CutSuffix(&tail, badge)) return std::nullopt;
  constexpr std::string_view kStatic = "/static/v1?label=&message=";
  size_t message = badge.find(kStatic);
  if (message == std::string_view::npos) return std::nullopt;
  std::string_view rest = badge.substr(message + kStatic.size());
  if (rest != "it's%20not%20github&color=gray)" &&
      rest != "it's not github&color=gray)") {
    return std::nullopt;
  }
  return tail;
}

}  // namespace

std::string GroupKey(std::string_view type, std::string_view method) {
  std::string key;
  AssignGroupKey(type, method, &key);
  return key;
}

void AssignGroupKey(std::string_view type, std::string_view method,
                    std::string* key) {
  key->assign(type).append("/").append(method);
}

std::string GroupStart(std::string_view type, std::string_view method) {
  return std::string(kBeforeGroupKey) + GroupKey(type, method);
}

bool BeginsWithGroup(std::string_view row, std::string_view type,
                     std::string_view method) {
  return BeginsWithGroupKey(row, GroupKey(type, method));
}

bool BeginsWithGroupKey(std::string_view row, std::string_view group_key) {
  size_t size = kBeforeGroupKey.size() + group_key.size();
  return row.size() > size && row.starts_with(kBeforeGroupKey) &&
         row.substr(kBeforeGroupKey.size()).starts_with(group_key) &&
         (row[size] == ' ' || row[size] == '|');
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
  link.end = open + 1 + text_size + 2 + close + 1;
  return link;
}

RowLink EntryLink(std::string_view row, std::string_view type,
                  std::string_view method, std::string_view name) {
  return EntryLinkInGroup(row, GroupKey(type, method), name);
}

RowLink EntryLinkInGroup(std::string_view row, std::string_view group_key,
                         std::string_view name) {
  size_t from = BeginsWithGroupKey(row, group_key)
                    ? kBeforeGroupKey.size() + group_key.size()
                    : 0;
  return FirstLink(row, name, from);
}

std::optional<std::string_view> DescriptionCell(std::string_view row,
                                                const RowLink& link) {
  if (!link.found) return std::nullopt;
  size_t begin = NextCellBar(row, link.end);
  if (begin == std::string_view::npos) return std::nullopt;
  std::string_view cell = row.substr(begin + 1);
  cell = cell.substr(0, NextCellBar(cell, 0));
  return base::TrimAscii(cell, " \t");
}

bool HasRepositoryBadges(std::string_view row) {
  for (size_t image = row.find("!["); image != std::string_view::npos;
       image = row.find("![", image + 2)) {
    size_t open = row.find("](", image + 2);
    if (open == std::string_view::npos) return false;
    std::string_view url = row.substr(open + 2);
    url = url.substr(0, url.find(')'));
    size_t authority = url.find("://");
    if (authority == std::string_view::npos) continue;
    size_t path = url.find('/', authority + 3);
    if (path == std::string_view::npos) continue;
    url.remove_prefix(path);
    for (std::string_view badge : {kStarsBadgePath, kLanguageBadgePath}) {
      if (url.starts_with(badge) &&
          (url.size() == badge.size() || url[badge.size()] == '/')) {
        return true;
      }
    }
  }
  return false;
}

std::optional<RowFields> ReadComposedRow(std::string_view row,
                                         std::string_view type,
                                         std::string_view method,
                                         std::string_view name) {
  std::string start = GroupStart(type, method);
  if (!row.starts_with(start)) return std::nullopt;
  row.remove_prefix(start.size());
  struct Layout {
    std::string_view before_name;
    std::string_view after_link;
    bool repository;
  };
  for (const Layout& layout :
       {Layout{" | [", ") | ", true}, Layout{"  | [", ") |  ", false}}) {
    std::string before = std::string(layout.before_name) + std::string(name);
    before += "](";
    if (!row.starts_with(before)) continue;
    std::string_view rest = row.substr(before.size());
    for (size_t end = rest.find(layout.after_link);
         end != std::string_view::npos;
         end = rest.find(layout.after_link, end + 1)) {
      std::string_view link = rest.substr(0, end);
      std::string_view tail = rest.substr(end + layout.after_link.size());
      std::optional<std::string_view> description =
          layout.repository ? RepositoryDescription(tail, link)
                            : ManualDescription(tail);
      if (!description) continue;
      return RowFields{std::string(type), std::string(method),
                       std::string(name), std::string(link),
                       std::string(*description)};
    }
  }
  return std::nullopt;
}

size_t CountCells(std::string_view row) {
  while (!row.empty() && IsBlank(row.front())) row.remove_prefix(1);
  while (!row.empty() && IsBlank(row.back())) row.remove_suffix(1);
  if (row.empty()) return 0;
  if (row.front() == '|') row.remove_prefix(1);
  size_t cells = 1;
  for (size_t i = NextCellBar(row, 0); i != std::string_view::npos;
       i = NextCellBar(row, i + 1)) {
    ++cells;
  }
  // A trailing bar closes the last cell rather than starting one.
  if (!row.empty() && SplitsCells(row, row.size() - 1)) --cells;
  return cells;
}

}  // namespace row

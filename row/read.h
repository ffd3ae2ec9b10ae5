#ifndef ROW_READ_H_
#define ROW_READ_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "row/compose.h"

namespace row {

// The group key of an entry of type `type` and method `method`: type, "/"
// and method. The table is grouped by it, and each row begins with it.
std::string GroupKey(std::string_view type, std::string_view method);
// Sets `*key` to GroupKey(type, method), reusing its memory.
void AssignGroupKey(std::string_view type, std::string_view method,
                    std::string* key);

// The start that a row must have: "| " and its group key.
std::string GroupStart(std::string_view type, std::string_view method);

// Whether `row` begins with GroupStart(type, method) followed by a blank or
// a bar.
bool BeginsWithGroup(std::string_view row, std::string_view type,
                     std::string_view method);
// The same of the group key `group_key` (GroupKey(type, method)), with no
// text made.
bool BeginsWithGroupKey(std::string_view row, std::string_view group_key);

// The first link of a row, "[text](target)", an image "![...](...)" not
// counted.
struct RowLink {
  bool found = false;
  std::string_view text;
  std::string_view target;
  size_t end = 0;  // the offset in the row just past the link's ")"
};

// Finds the first link of `row` at or after `from`. The text is `name` when
// the link begins with "[" + name + "](", whatever brackets the name holds;
// else it runs to the first "](". The target runs to the first ")" that a
// blank, a bar or the end of the row follows, or else to the first ")".
// Not found when there is no "[", no "](" or no ")" after it.
RowLink FirstLink(std::string_view row, std::string_view name, size_t from = 0);

// The link of an entry's row: its first link, looked for after the entry's
// group (GroupStart(type, method)) when the row begins with it, so that a
// bracket in the type or the method is not taken for the link.
RowLink EntryLink(std::string_view row, std::string_view type,
                  std::string_view method, std::string_view name);
// The same of the group key `group_key` (GroupKey(type, method)).
RowLink EntryLinkInGroup(std::string_view row, std::string_view group_key,
                         std::string_view name);

// The description of `row`, whose first link `link` is (as FirstLink or
// EntryLink found it in this row): the text of the table cell after the
// cell that holds the link, without the blanks and tabs around it, as
// GitHub-flavoured Markdown shows it. Cells are split as CountCells splits
// them; the cell runs to the next bar or to the end of the row. For the
// rows of RepositoryRow and ManualRow this is the description as given,
// when it holds no bar and no blank or tab at its ends. std::nullopt when
// the link was not found or no bar follows it.
std::optional<std::string_view> DescriptionCell(std::string_view row,
                                                const RowLink& link);

// Whether an image "![...](url)" of `row` is a repository badge as
// RepositoryRow makes it: the path of its url, after the scheme and the
// host, is kStarsBadgePath or kLanguageBadgePath, alone or followed by "/"
// and more.
bool HasRepositoryBadges(std::string_view row);

// Reads `row` back as RepositoryRow or ManualRow composed it from fields
// whose type name, method and name are `type`, `method` and `name`: returns
// those fields with the link and the description that make the row again.
// The badges may name any badge service (the one in the row is not kept),
// and a manual row's message may have its blanks as typed ("it's not
// github", as earlier versions wrote it); a repository row's badges must
// carry the path of its link. Where a link or a description holds the
// text that separates them, the shortest link that reads is taken.
// std::nullopt for a row of neither layout (one written by hand).
std::optional<RowFields> ReadComposedRow(std::string_view row,
                                         std::string_view type,
                                         std::string_view method,
                                         std::string_view name);

// The number of cells of every row of the table, and of its header.
inline constexpr size_t kRowCells = 5;

// The number of cells that a GitHub-flavoured Markdown table makes of the
// line `row`: blanks and tabs around it and one leading and one trailing
// bar are dropped, and each other bar starts a cell unless a backslash
// stands before it. 0 for a line of blanks alone.
size_t CountCells(std::string_view row);

}  // namespace row

#endif  // ROW_READ_H_

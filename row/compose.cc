#include "row/compose.h"

#include "row/read.h"

namespace row {

std::string RepositoryRow(const RowFields& fields, std::string_view path,
                          std::string_view badge_base) {
  std::string row = GroupStart(fields.type, fields.method);
  row += " | [";
  row += fields.name;
  row += "](";
  row += fields.link;
  row += ") | ";
  row += fields.description;
  row += " | ![](";
  row += badge_base;
  row += kStarsBadgePath;
  row += path;
  row += ") | ![](";
  row += badge_base;
  row += kLanguageBadgePath;
  row += path;
  row += ") |";
  return row;
}

std::string ManualRow(const RowFields& fields, std::string_view badge_base) {
  // A link destination holds no blank in GitHub's Markdown: the message's
  // blanks are percent-encoded, or the badge shows as raw text.
  std::string badge = "|![](";
  badge += badge_base;
  badge += "/static/v1?label=&message=it's%20not%20github&color=gray)";

  std::string row = GroupStart(fields.type, fields.method);
  row += "  | [";
  row += fields.name;
  row += "](";
  row += fields.link;
  row += ") |  ";
  row += fields.description;
  row += badge;
  row += badge;
  return row;
}

}  // namespace row

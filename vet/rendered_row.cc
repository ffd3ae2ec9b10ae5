#include "vet/rendered_row.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "row/read.h"
#include "vet/github_markdown.h"

namespace vet {
namespace {

// A row that makes more cells than this is not parsed: cmark-gfm takes
// time in the square of a row's cells. Such a row, wrong anyway, is
// counted as its bars split it (row::CountCells, as GitHub splits them).
constexpr size_t kMaxColumns = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether each byte of `text` is valid UTF-8 and none is in `special`, nor
// a control character or, when `blanks` is false, a blank.
bool Plain(std::string_view text, std::string_view special, bool blanks) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = bytes + text.size();
  for (const unsigned char* p = bytes; p < end;) {
    unsigned char c = *p;
    if (c >= 0x80) {
      size_t length = base::Utf8SequenceLength(p, end);
      if (length == 0) return false;
      p += length;
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c == ' ' && !blanks) ||
        special.find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
    ++p;
  }
  return true;
}

// The shortcut of RenderRow; false when the row is not plain.
bool ReadPlainRow(std::string_view row, RenderedRow* rendered) {
  if (!row.starts_with('|') || row.find('\\') != std::string_view::npos) {
    return false;
  }
  size_t end = row.find('|', 1);
  if (end == std::string_view::npos) return false;
  std::string_view cell = Trimmed(row.substr(1, end - 1));
  size_t middle = cell.find("](");
  if (!cell.starts_with('[') || !cell.ends_with(')') ||
      middle == std::string_view::npos) {
    return false;
  }
  std::string_view text = cell.substr(1, middle - 1);
  std::string_view target = cell.substr(middle + 2);
  target.remove_suffix(1);
  // What the text may hold without being read as more than its letters:
  // no brackets, escapes, emphasis, code, HTML, entities or footnotes, and
  // no blank at its ends.
  if (text.empty() || IsBlank(text.front()) || IsBlank(text.back()) ||
      !Plain(text, "[]\\!*_~`<>&()^", true) ||
      !Plain(target, "()<>\\&\"'", false)) {
    return false;
  }
  rendered->cells = row::CountCells(row);
  rendered->has_link = true;
  rendered->text = std::string(text);
  rendered->target = std::string(target);
  return true;
}

bool IsType(cmark_node* node, const char* type) {
  return std::strcmp(cmark_node_get_type_string(node), type) == 0;
}

// The text that `node`'s descendants show.
void AppendShownText(cmark_node* node, std::string* text) {
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
       child = cmark_node_next(child)) {
    cmark_node_type type = cmark_node_get_type(child);
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
      if (const char* literal = cmark_node_get_literal(child)) {
        *text += literal;
      }
    } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      *text += ' ';
    } else {
      AppendShownText(child, text);
    }
  }
}

// The first link at or under `node`, or null.
cmark_node* FirstLink(cmark_node* node) {
  if (cmark_node_get_type(node) == CMARK_NODE_LINK) return node;
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
       child = cmark_node_next(child)) {
    if (cmark_node* link = FirstLink(child)) return link;
  }
  return nullptr;
}

}  // namespace

RenderedRow RenderRowByParse(std::string_view row) {
  RenderedRow rendered;
  size_t split = row::CountCells(row);
  if (split > kMaxColumns) {
    rendered.cells = split;
    return rendered;
  }
  // A head as wide as the row could be, so that no cell is dropped.
  size_t columns = 1;
  for (char c : row) columns += c == '|';
  columns = std::min(columns, kMaxColumns + 1);
  std::string text;
  text.reserve(columns * 8 + row.size() + 1);
  for (size_t i = 0; i < columns; ++i) text += "| h ";
  text += "|\n";
  for (size_t i = 0; i < columns; ++i) text += "| - ";
  text += "|\n";
  text += row;
  text += '\n';

  MarkdownDocument document = ParseAsGithub(text);
  cmark_node* table = cmark_node_first_child(document.get());
  if (table == nullptr || !IsType(table, "table")) return rendered;
  cmark_node* body = cmark_node_next(cmark_node_first_child(table));
  if (body == nullptr || !IsType(body, "table_row")) return rendered;
  size_t index = 0;
  for (cmark_node* cell = cmark_node_first_child(body); cell != nullptr;
       cell = cmark_node_next(cell), ++index) {
    // A cell that the row lacks is added without a place.
    if (cmark_node_get_start_column(cell) == 0) continue;
    ++rendered.cells;
    if (index != 1) continue;
    if (cmark_node* link = FirstLink(cell)) {
      rendered.has_link = true;
      AppendShownText(link, &rendered.text);
      const char* url = cmark_node_get_url(link);
      rendered.target = url != nullptr ? url : "";
    }
  }
  return rendered;
}

RenderedRow RenderRow(std::string_view row) {
  RenderedRow rendered;
  if (ReadPlainRow(row, &rendered)) return rendered;
  return RenderRowByParse(row);
}

}  // namespace vet

#include "vet/rules/rendered_row.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"
#include "markdown/github_markdown.h"
#include "row/read.h"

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

// The ASCII characters that `Plain` refuses, as a table.
struct Refused {
  explicit constexpr Refused(std::string_view special, bool blanks) {
    for (unsigned c = 0; c < 0x20; ++c) bytes[c] = true;
    bytes[0x7F] = true;
    bytes[static_cast<unsigned char>(' ')] = !blanks;
    for (char c : special) bytes[static_cast<unsigned char>(c)] = true;
  }
  bool bytes[0x80] = {};
};

// Whether each byte of `text` is valid UTF-8 and not `refused`.
bool Plain(std::string_view text, const Refused& refused) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = bytes + text.size();
  for (const unsigned char* p = bytes; p < end;) {
    unsigned char c = *p;
    if (c < 0x80) {
      if (refused.bytes[c]) return false;
      ++p;
      continue;
    }
    size_t length = base::Utf8SequenceLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// What a link's text may hold without being read as more than its letters:
// no brackets, escapes, emphasis, code, HTML, entities or footnotes (and
// "_" only within a word, below). What its target may hold: nothing that
// would end it, quote a title or be unescaped, and no blank.
constexpr Refused kRefusedInText("[]\\!*~`<>&^", true);
constexpr Refused kRefusedInTarget("()<>\\&\"'", false);

// Whether each "_" of `text` stands between two ASCII letters or digits,
// where it can neither open nor close emphasis ("wpa_supplicant").
bool IntrawordUnderscores(std::string_view text) {
  for (size_t i = text.find('_'); i != std::string_view::npos;
       i = text.find('_', i + 1)) {
    if (i == 0 || i + 1 == text.size() ||
        !base::IsAsciiAlphanumeric(text[i - 1]) ||
        !base::IsAsciiAlphanumeric(text[i + 1])) {
      return false;
    }
  }
  return true;
}

// The shortcut of RenderRow; false when the row is not plain.
bool ReadPlainRow(std::string_view row, RenderedRow* rendered) {
  if (!row.starts_with('|')) return false;
  // The second cell, the name's, between the first two bars, of which
  // neither may follow a backslash.
  size_t begin = row.find('|', 1);
  size_t end =
      begin == std::string_view::npos ? begin : row.find('|', begin + 1);
  if (end == std::string_view::npos || row[begin - 1] == '\\' ||
      row[end - 1] == '\\') {
    return false;
  }
  std::string_view cell = Trimmed(row.substr(begin + 1, end - begin - 1));
  size_t middle = cell.find("](");
  if (!cell.starts_with('[') || !cell.ends_with(')') ||
      middle == std::string_view::npos) {
    return false;
  }
  std::string_view text = cell.substr(1, middle - 1);
  std::string_view target = cell.substr(middle + 2);
  target.remove_suffix(1);
  if (text.empty() || IsBlank(text.front()) || IsBlank(text.back()) ||
      !Plain(text, kRefusedInText) || !IntrawordUnderscores(text) ||
      !Plain(target, kRefusedInTarget)) {
    return false;
  }
  // The cells split as the parse splits them (RenderRowTest compares).
  rendered->cells = row::CountCells(row);
  rendered->has_link = true;
  rendered->text = text;
  rendered->target = target;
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

void RenderRowByParse(std::string_view row, RenderedRow* rendered) {
  rendered->cells = 0;
  rendered->has_link = false;
  rendered->text = rendered->target = {};
  size_t split = row::CountCells(row);
  if (split > kMaxColumns) {
    rendered->cells = split;
    return;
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

  markdown::MarkdownDocument document = markdown::ParseAsGithub(text);
  cmark_node* table = cmark_node_first_child(document.get());
  if (table == nullptr || !IsType(table, "table")) return;
  cmark_node* body = cmark_node_next(cmark_node_first_child(table));
  if (body == nullptr || !IsType(body, "table_row")) return;
  size_t index = 0;
  for (cmark_node* cell = cmark_node_first_child(body); cell != nullptr;
       cell = cmark_node_next(cell), ++index) {
    // A cell that the row lacks is added without a place.
    if (cmark_node_get_start_column(cell) == 0) continue;
    ++rendered->cells;
    if (index != 1) continue;
    if (cmark_node* link = FirstLink(cell)) {
      rendered->has_link = true;
      rendered->text_storage.clear();
      AppendShownText(link, &rendered->text_storage);
      const char* url = cmark_node_get_url(link);
      rendered->target_storage = url != nullptr ? url : "";
      rendered->text = rendered->text_storage;
      rendered->target = rendered->target_storage;
    }
  }
}

void RenderRow(std::string_view row, RenderedRow* rendered) {
  if (!ReadPlainRow(row, rendered)) RenderRowByParse(row, rendered);
}

}  // namespace vet

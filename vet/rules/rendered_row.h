#ifndef VET_RULES_RENDERED_ROW_H_
#define VET_RULES_RENDERED_ROW_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vet {

// A row of the README's table as GitHub shows it.
struct RenderedRow {
  RenderedRow() = default;
  // The views may point into the row's own storage.
  RenderedRow(const RenderedRow&) = delete;
  RenderedRow& operator=(const RenderedRow&) = delete;

  // The cells that the row makes (a row with more cells than the table's
  // head loses the rest on GitHub; they are counted here all the same).
  size_t cells = 0;
  // Whether the second cell, the name's, shows a link; the text of its
  // first link as shown (entities and escapes undone, emphasis marks gone),
  // and its destination, as cmark-gfm reads it. Each views the row that was
  // rendered, or the storage below.
  bool has_link = false;
  std::string_view text;
  std::string_view target;

  std::string text_storage;
  std::string target_storage;
};

// Renders `row`, a line without a line end, into `*rendered` as a body row
// of a table: as ParseAsGithub parses it after a head and a delimiter row
// of as many cells as it could make. A row that begins with "|" and whose
// name cell is plainly one link "[TEXT](TARGET)", with nothing in TEXT or
// TARGET that Markdown reads otherwise, is read without the parse, its
// cells counted by row::CountCells: that is the common row, and the result
// is the same. `row` outlives `*rendered`.
void RenderRow(std::string_view row, RenderedRow* rendered);

// The same, always through the parse: for tests of the shortcut.
void RenderRowByParse(std::string_view row, RenderedRow* rendered);

}  // namespace vet

#endif  // VET_RULES_RENDERED_ROW_H_

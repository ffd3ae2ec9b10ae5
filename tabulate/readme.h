#ifndef TABULATE_README_H_
#define TABULATE_README_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "tabulate/grouping.h"

namespace tabulate {

// The two header lines of the table, each ended by CR LF: 131 bytes.
inline constexpr std::string_view kTableHeader =
    "| Type | Name | Description | Popularity | Language |\r\n"
    "| ---------- | :---------- | :----------: | :----------: | :----------: "
    "| \r\n";

// Returns the table text: the header, then for each group in ascending byte
// order of its key, and within it for each entry in ascending byte order of
// its name, the entry's row text and CR LF. A value that is not a text
// (the grouping makes none) gives a line of CR LF alone. The text has room
// for `spare` more bytes, so that JoinDocument can put the templates around
// it without a second copy of the table.
std::string BuildTableText(const GroupTable& groups, std::size_t spare = 0);

// Returns `head`, `table` and `foot` joined with nothing between them,
// reusing the memory of `table` when it has room for the other two.
std::string JoinDocument(std::string_view head, std::string table,
                         std::string_view foot);

// The document of a run, made in one buffer: the table text is built with
// room in front of it for the head template and behind it for the foot
// template, so that neither the table nor the templates move once written.
class Document {
 public:
  // Room kept for each template; a larger one still works, at the price of
  // moving the table once.
  static constexpr std::size_t kTemplateRoom = 64 << 10;

  // Builds the table text of `groups` (as BuildTableText) into the memory
  // of `memory`, whose content is dropped: a buffer that has served before
  // (the text of data.json) is already in place, where fresh memory would
  // first have to be supplied by the system.
  Document(const GroupTable& groups, std::string memory);

  // The table text; the view lasts as long as the Document.
  std::string_view table() const;

  // Puts `head` before the table and `foot` after it (once) and returns the
  // whole document, head, table and foot with nothing between them. The
  // view lasts as long as the Document.
  std::string_view Join(std::string_view head, std::string_view foot);

 private:
  std::string text_;
  // Where the document begins in text_: the table, or the head once joined.
  std::size_t begin_;
  std::size_t table_begin_;
};

}  // namespace tabulate

#endif  // TABULATE_README_H_

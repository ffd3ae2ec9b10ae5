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

}  // namespace tabulate

#endif  // TABULATE_README_H_

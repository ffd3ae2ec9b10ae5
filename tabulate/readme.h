#ifndef TABULATE_README_H_
#define TABULATE_README_H_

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
// (the grouping makes none) gives a line of CR LF alone.
std::string BuildTableText(const GroupTable& groups);

// Returns `head`, `table` and `foot` joined with nothing between them.
std::string JoinDocument(std::string_view head, std::string_view table,
                         std::string_view foot);

}  // namespace tabulate

#endif  // TABULATE_README_H_

#ifndef ROW_HEADER_H_
#define ROW_HEADER_H_

#include <string_view>

namespace row {

// How the lines of the table header end.
enum class LineEnd {
  kNewline,  // "\n", as enlist -isFirst prints them
  kCrLf,     // CR LF, as README.md holds them
};

// The two header lines of the table, the names of the five cells and their
// alignments, each line ended by `end`. With kNewline the second line ends
// with its bar (53 + 1 + 73 + 1 bytes); with kCrLf, as tabulate has always
// written it, a blank follows that bar (53 + 2 + 74 + 2 bytes). The text
// lasts as long as the program.
std::string_view TableHeader(LineEnd end);

}  // namespace row

#endif  // ROW_HEADER_H_

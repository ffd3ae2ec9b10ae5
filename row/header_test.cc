#include "row/header.h"

#include <gtest/gtest.h>

#include <string_view>

#include "row/read.h"

namespace row {
namespace {

TEST(TableHeaderTest, TwoLinesOfFiveCellsByLineEnd) {
  struct Case {
    LineEnd end;
    std::string_view line_end;
    size_t size;
    std::string_view last;  // how the second line ends
  };
  for (const Case& c : {Case{LineEnd::kNewline, "\n", 128, ":----------: |\n"},
                        Case{LineEnd::kCrLf, "\r\n", 131, "| \r\n"}}) {
    std::string_view header = TableHeader(c.end);
    EXPECT_EQ(header.size(), c.size);
    size_t first_end = header.find(c.line_end);
    ASSERT_EQ(first_end, 53u);
    EXPECT_TRUE(header.ends_with(c.last)) << header;
    std::string_view names = header.substr(0, first_end);
    std::string_view alignments =
        header.substr(first_end + c.line_end.size(),
                      header.size() - first_end - 2 * c.line_end.size());
    EXPECT_EQ(names, "| Type | Name | Description | Popularity | Language |");
    EXPECT_EQ(CountCells(names), kRowCells);
    EXPECT_EQ(CountCells(alignments), kRowCells);
  }
}

}  // namespace
}  // namespace row

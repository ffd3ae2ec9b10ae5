#include "base/str_cat.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(StrCatTest, JoinsThePiecesAsTheyAre) {
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {StrCat({}), ""},
      {StrCat({"", "", ""}), ""},
      {StrCat({"-", "name", ": ", "fault"}), "-name: fault"},
      // A NUL inside a piece is kept, as std::string keeps it.
      {StrCat({"a", std::string_view("\0b", 2), "c"}), std::string("a\0bc", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace base

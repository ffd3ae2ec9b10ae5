#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(AsciiTest, HexValuesTakeBothCasesAndNothingElse) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    int want = -1;
    if (c >= '0' && c <= '9') want = c - '0';
    if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
    EXPECT_EQ(HexValue(static_cast<char>(c)), want);
  }
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(HexValue(kLowerHexDigits[v]), v);
    EXPECT_EQ(HexValue(kUpperHexDigits[v]), v);
  }
}

TEST(AsciiTest, ClassesHoldTheirAsciiBytesAndNoOthers) {
  const std::string digits = "0123456789";
  const std::string letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    char c = static_cast<char>(byte);
    bool digit = digits.find(c) != std::string::npos;
    bool letter = letters.find(c) != std::string::npos;
    EXPECT_EQ(IsAsciiDigit(c), digit);
    EXPECT_EQ(IsAsciiLetter(c), letter);
    EXPECT_EQ(IsAsciiAlphanumeric(c), digit || letter);
  }
}

TEST(AsciiTest, LowerCasesAsciiLettersOnly) {
  EXPECT_EQ(ToLowerAscii("AZaz@[`{09 \xC3\x89\xFF"), "azaz@[`{09 \xC3\x89\xFF");
  const struct {
    std::string text;
    std::string lower;
    bool equal;
  } kCases[] = {
      {"Content-Encoding", "content-encoding", true},
      {"GZIP", "gzip", true},
      {"gzip", "gzip", true},
      {"gzi", "gzip", false},
      {"gzip ", "gzip", false},
      {"\xC7zip", "gzip", false},  // no byte above 0x7F folds to a letter
      {"", "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EqualsLowerAscii(c.text, c.lower), c.equal);
  }
}

TEST(AsciiTest, TrimsTheGivenBlanksAtBothEnds) {
  const struct {
    std::string text;
    std::string blanks;
    std::string trimmed;
  } kCases[] = {
      {" \tx y\t ", " \t", "x y"},
      {"\r\n value \r\n", " \t\r\n", "value"},
      {"\r\nkept\r\n", " \t", "\r\nkept\r\n"},
      {" \t ", " \t", ""},
      {"", " ", ""},
      {"x", " ", "x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimAscii(c.text, c.blanks), c.trimmed);
  }
}

}  // namespace
}  // namespace base

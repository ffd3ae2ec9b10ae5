#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(QuoteForMessageTest, EscapesQuotesBackslashesAndNonPrintables) {
  const struct {
    std::string value;
    std::string quoted;
  } kCases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\x01\\x1f\\x7f\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"\xc2\x9f\xc2\xa0", "\"\\u009f\xc2\xa0\""},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c\xe2\x80\xa7",
       "\"a\\u2028b\\u2029c\xe2\x80\xa7\""},
      {"bad \xff \xc3 \xed\xa0\x80", "\"bad \\xff \\xc3 \\xed\\xa0\\x80\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QuoteForMessage(c.value), c.quoted);
  }
}

// Entry names in tabulate's messages.
TEST(QuoteForMessageTest, EscapesWhatWouldMisleadInAMessage) {
  EXPECT_EQ(QuoteForMessage(""), R"("")");
  EXPECT_EQ(QuoteForMessage("sqlmap é"), "\"sqlmap \xC3\xA9\"");
  EXPECT_EQ(QuoteForMessage("a\"b\\c\nd\re\tf\x01g\x7F"),
            R"("a\"b\\c\nd\re\tf\x01g\x7f")");
}

// The same escapes, with the quotes and backslashes left as they are.
TEST(EscapeUnprintableTest, EscapesOnlyTheUnprintable) {
  EXPECT_EQ(EscapeUnprintable(""), "");
  EXPECT_EQ(EscapeUnprintable("say \"hi\" \\o/ caf\xc3\xa9"),
            "say \"hi\" \\o/ caf\xc3\xa9");
  EXPECT_EQ(EscapeUnprintable(std::string("a\nb\0c\x1b[31m\x7f", 11)),
            "a\\nb\\x00c\\x1b[31m\\x7f");
  EXPECT_EQ(EscapeUnprintable("\xc2\x85::error\xe2\x80\xa8\xff"),
            "\\u0085::error\\u2028\\xff");
}

// What a user pastes into a shell: each quoted form is checked by a shell
// in the end-to-end tests; here, which form each value takes.
TEST(QuoteForShellTest, QuotesOnlyWhatTheShellWouldChange) {
  const struct {
    std::string value;
    std::string word;
  } kCases[] = {
      {"server", "server"},
      {"self-hosted_v2.0+x@a:b,c/d%e", "self-hosted_v2.0+x@a:b,c/d%e"},
      {"", "''"},
      {"my tool", "'my tool'"},
      {"it's", "'it'\\''s'"},
      {"$HOME `x` \\ ~ = * !", "'$HOME `x` \\ ~ = * !'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"a\nb\tc\rd", "$'a\\nb\\tc\\rd'"},
      {"it's\x01\\", "$'it\\'s\\x01\\\\'"},
      {"bad \xff", "$'bad \\xff'"},
      {"\xc2\x85 caf\xc3\xa9", "$'\\xc2\\x85 caf\xc3\xa9'"},
      {"a\xe2\x80\xa8"
       "b",
       "$'a\\xe2\\x80\\xa8b'"},
      {"https://github.com/a-b/c_d.e?x=1",
       "'https://github.com/a-b/c_d.e?x=1'"},
      {"-name", "-name"},
      {"v1.2=x", "'v1.2=x'"},
      {"# ; & | < > ( ) [ ]", "'# ; & | < > ( ) [ ]'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QuoteForShell(c.value), c.word);
  }
}

}  // namespace
}  // namespace base

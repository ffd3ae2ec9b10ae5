#include "catalog/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace catalog {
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

// Each quoted word, given to sh, comes back as the value.
TEST(QuoteForShellTest, QuotesOnlyWhatAShellWouldChange) {
  const struct {
    std::string value;
    std::string quoted;
  } kCases[] = {
      {"renamed", "renamed"},
      {"https://github.com/a-b/c_d.e?x=1",
       "'https://github.com/a-b/c_d.e?x=1'"},
      {"v1.2,+x@y:z%=", "v1.2,+x@y:z%="},
      {"two words", "'two words'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"$HOME `id` \\ ! * ~ #", "'$HOME `id` \\ ! * ~ #'"},
      {"line\nend", "'line\nend'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"-name", "-name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QuoteForShell(c.value), c.quoted);
  }
}

}  // namespace
}  // namespace catalog

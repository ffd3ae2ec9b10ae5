#include "enlist/noscript_rename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace enlist {
namespace {

constexpr size_t kNone = std::string::npos;

TEST(RenameNoscriptTest, RenamesTheElementAndSpoilsEarlyEnds) {
  const struct {
    const char* name;
    std::string page;
    std::string renamed;
    size_t raw_end;
  } kCases[] = {
      {"closed", "<noscript>a</noscript>b", "<noframes>a</noframes>b", 11},
      {"any letter case", "<NoScript a=b>x</NOSCRIPT >",
       "<noframes a=b>x</noframes >", 15},
      {"unclosed", "<noscript><p>", "<noframes><p>", kNone},
      {"an early noframes end tag",
       "<noscript></noframes>x</NOFRAMES/></noscript>",
       "<noframes></_oframes>x</_OFRAMES/></noframes>", 34},
      {"noframes end tags after the end stay",
       "<noscript></noscript></noframes>", "<noframes></noframes></noframes>",
       10},
      {"lookalikes are text", "<noscript></noscriptx></noframesx></noscript>",
       "<noframes></noscriptx></noframesx></noframes>", 34},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = c.page;
    size_t tag_end = text.find('>') + 1;
    EXPECT_EQ(RenameNoscript(&text, {0, tag_end}), c.raw_end);
    EXPECT_EQ(text, c.renamed);
  }
}

TEST(RenameNoscriptTest, GuessesInsideEarlierRawTextAreDropped) {
  //                  0         10        20         31        41
  const std::string page =
      "<noscript><noscript></noscript><noscript>x</noscript>";
  std::vector<TagSpan> guessed = {{0, 10}, {10, 20}, {31, 41}};
  EXPECT_EQ(RenameNoscripts(page, {}, &guessed),
            "<noframes><noscript></noframes><noframes>x</noframes>");
  ASSERT_EQ(guessed.size(), 2u);
  EXPECT_EQ(guessed[0].at, 0u);
  EXPECT_EQ(guessed[1].at, 31u);

  // The renames already proven count as earlier ones; after raw text that
  // runs to the end, no guess is kept.
  const std::string unclosed = "<noscript><p><noscript>";
  guessed = {{13, 23}};
  EXPECT_EQ(RenameNoscripts(unclosed, {{0, 10}}, &guessed),
            "<noframes><p><noscript>");
  EXPECT_TRUE(guessed.empty());

  guessed = {};
  EXPECT_EQ(RenameNoscripts(page, {}, &guessed), page);
}

}  // namespace
}  // namespace enlist

/*
 * Tests ExcludeSet through its order of use, adding patterns, compiling and then matching, along
 * with refused patterns and a set that has none.
 */
#include "vet/policy/exclude_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

TEST(ExcludeSetTest, MatchesUnanchoredAndTellsWhichPatterns) {
  ExcludeSet set;
  ASSERT_TRUE(set.Add("^https://www\\.reddit\\.com/").ok());
  ASSERT_TRUE(set.Add("linkedin").ok());
  ASSERT_TRUE(set.Add("\\.pdf$").ok());
  std::vector<int> matched;
  EXPECT_FALSE(set.Match("https://www.reddit.com/r/x", &matched))
      << "nothing matches before Compile";
  ASSERT_TRUE(set.Compile().ok());
  EXPECT_EQ(set.size(), 3u);

  struct Row {
    const char* url;
    std::vector<int> matched;
  };
  // `matched` holds indices in the order of the Add calls. The first pattern needs https at the
  // very start, "linkedin" may stand anywhere, and the last fails once a query follows ".pdf".
  const std::vector<Row> rows = {
      {"https://www.reddit.com/r/x", {0}},
      {"http://www.reddit.com/r/x", {}},
      {"https://x.www.reddit.com/", {}},
      {"https://www.linkedin.com/in/a.pdf", {1, 2}},
      {"https://example.org/linkedin", {1}},
      {"https://example.org/a.pdf?x", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    // The same vector serves every row, so this also shows that Match drops the previous result.
    EXPECT_EQ(set.Match(row.url, &matched), !row.matched.empty());
    EXPECT_EQ(matched, row.matched);
    // Without a vector the search may stop early, but the answer must agree.
    EXPECT_EQ(set.Match(row.url), !row.matched.empty());
  }
}

TEST(ExcludeSetTest, RefusesAnInvalidPatternWithRe2sReason) {
  ExcludeSet set;
  base::Status added = set.Add("(a");
  EXPECT_FALSE(added.ok());
  EXPECT_EQ(added.message(), "missing ): (a");
  EXPECT_EQ(set.Add("a**").message(), "bad repetition operator: **");
  // Backreferences would need backtracking: RE2 has none.
  EXPECT_FALSE(set.Add("(a)\\1").ok());
  // None of the refused patterns was kept, so "b" becomes index 0.
  EXPECT_EQ(set.size(), 0u);
  ASSERT_TRUE(set.Add("b").ok());
  ASSERT_TRUE(set.Compile().ok());
  EXPECT_TRUE(set.Match("abc"));
}

TEST(ExcludeSetTest, AnEmptySetMatchesNothing) {
  ExcludeSet set;
  ASSERT_TRUE(set.Compile().ok());
  EXPECT_FALSE(set.Match("https://example.org/"));
}

}  // namespace
}  // namespace vet

#include "row/target.h"

#include <gtest/gtest.h>

namespace row {
namespace {

TEST(NormalisedTargetTest, SameTargetsMeet) {
  // Each row: two targets that lead to the same page.
  const char* same[][2] = {
      {"HTTPS://Example.ORG/a", "https://example.org/a"},
      {"https://example.org:443/a", "https://example.org/a"},
      {"http://example.org:80/a", "http://example.org/a"},
      {"https://example.org/a/", "https://example.org/a"},
      {"https://example.org/a#top", "https://example.org/a"},
      {"https://example.org", "https://example.org/"},
      {"https://user:pw@example.org/a", "https://example.org/a"},
      {"https://github.com/Owner/Repo.git", "https://github.com/owner/repo"},
      {"https://GitHub.com/o/r.git/", "https://github.com/o/r"},
      {"not a url#x", "not a url"},
  };
  for (const auto& row : same) {
    EXPECT_EQ(NormalisedTarget(row[0], "github.com"),
              NormalisedTarget(row[1], "github.com"))
        << row[0] << " vs " << row[1];
  }
}

TEST(NormalisedTargetTest, OtherTargetsStayApart) {
  const char* apart[][2] = {
      {"https://example.org/A", "https://example.org/a"},
      {"https://example.org/a.git", "https://example.org/a"},
      {"http://example.org/a", "https://example.org/a"},
      {"https://example.org:8443/a", "https://example.org/a"},
      {"https://example.org/a//", "https://example.org/a"},
      {"https://example.org/a?x=1", "https://example.org/a?X=1"},
      {"https://example.org:443/a", "http://example.org/a"},
  };
  for (const auto& row : apart) {
    EXPECT_NE(NormalisedTarget(row[0], "github.com"),
              NormalisedTarget(row[1], "github.com"))
        << row[0] << " vs " << row[1];
  }
}

TEST(RepositoryOfTest, NamesTheRepositoryOfCodeHostPages) {
  const struct {
    const char* target;
    const char* repository;
  } kCases[] = {
      {"https://github.com/owner/repo", "owner/repo"},
      {"http://GitHub.com:80/Owner/Repo.git/tree/main?x=1#y", "owner/repo"},
      {"https://u:p@github.com/o/r%2Fs", "o/r"},
      {"https://github.com/o/r/", "o/r"},
      {"https://github.com/owner", ""},
      {"https://github.com/owner/", ""},
      {"https://github.com/owner//repo", ""},
      {"https://github.com//repo", ""},
      {"https://github.com/o/.git", ""},
      {"https://github.com", ""},
      {"https://example.org/owner/repo", ""},
      {"https://github.com:8443/owner/repo", ""},
      {"github.com/owner/repo", ""},
      {"not a url", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RepositoryOf(c.target, "github.com"), c.repository) << c.target;
  }
}

}  // namespace
}  // namespace row

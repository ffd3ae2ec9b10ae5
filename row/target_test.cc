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

TEST(IsOnHostTest, ComparesHostsAsTargetsAreCompared) {
  const struct {
    const char* url;
    bool on;
  } kCases[] = {
      {"https://github.com/o/r", true},
      {"https://GitHub.COM/o/r", true},
      {"https://github.com:443/o/r", true},
      {"http://github.com:80/o/r", true},
      {"https://github.com:/o/r", true},
      {"http://github.com:443/o/r", false},
      {"https://github.com:8443/o/r", false},
      {"https://www.github.com/o/r", false},
      {"https://github.com.example/o/r", false},
      {"https://user@github.com/o/r", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    web::ParsedUrl url;
    ASSERT_TRUE(web::ParseUrl(c.url, &url).ok());
    EXPECT_EQ(IsOnHost(url, "GitHub.com"), c.on);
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

TEST(RepositoryPathOfTest, KeepsTheCaseOfOwnerAndName) {
  std::optional<RepositoryPath> got = RepositoryPathOf(
      "https://GitHub.com/Owner/Repo.GIT/issues", "github.com");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->owner, "Owner");
  EXPECT_EQ(got->name, "Repo");
  EXPECT_FALSE(RepositoryPathOf("https://github.com/o/.Git", "github.com"));
  EXPECT_FALSE(RepositoryPathOf("https://gitlab.com/o/r", "github.com"));
}

TEST(CodeHostLinkOfTest, ViewsOfThePlainLinkOrOfItsDecodedPath) {
  std::string_view plain = "https://github.com/acme/tool";
  std::string decoded = "left alone";
  CodeHostLink link = CodeHostLinkOf(plain, "github.com", &decoded);
  ASSERT_TRUE(link.repository);
  EXPECT_FALSE(link.decoded);
  EXPECT_EQ(link.repository->owner.data(), plain.data() + 19);
  EXPECT_EQ(decoded, "left alone");

  link =
      CodeHostLinkOf("https://github.com/ac%6De/tool", "github.com", &decoded);
  ASSERT_TRUE(link.repository);
  EXPECT_TRUE(link.decoded);
  EXPECT_EQ(decoded, "/acme/tool");
  EXPECT_EQ(link.repository->owner.data(), decoded.data() + 1);
  EXPECT_EQ(link.repository->name, "tool");
}

TEST(CodeHostLinkOfTest, PlainLinksAndParsedOnesAlike) {
  // Each plain link beside forms that take the parse: the answers agree.
  const struct {
    const char* target;
    bool page_without_repository;
    const char* repository;  // "owner/name" as typed, or null
  } kCases[] = {
      {"https://github.com/acme/tool", false, "acme/tool"},
      {"https://github.com/acme/tool?tab=readme", false, "acme/tool"},
      {"HTTPS://github.com/acme/tool", false, "acme/tool"},
      {"https://u@github.com/acme/tool", false, "acme/tool"},
      {"https://github.com/ac%6De/tool", false, "acme/tool"},
      {"http://GitHub.COM:80/Acme/Tool.GIT/tree/x", false, "Acme/Tool"},
      {"https://github.com:443/acme/tool", false, "acme/tool"},
      {"https://github.com:/acme/tool", false, "acme/tool"},
      {"https://github.com/acme/.git", false, nullptr},
      {"ftp://github.com/acme/tool", false, nullptr},
      {"https://github.com/acme", true, nullptr},
      {"https://github.com/acme?x", true, nullptr},
      {"https://github.com", true, nullptr},
      {"//github.com/acme", true, nullptr},
      {"ftp://github.com/acme", true, nullptr},
      {"https://github.com:8443/acme", false, nullptr},
      {"https://github.com:44x/acme", false, nullptr},  // no URL
      {"https://github.com/a%zz/b", false, nullptr},    // no URL
      {"https://github.com.evil/acme", false, nullptr},
      {"https:///acme/tool", false, nullptr},
      {"https://gitlab.com/acme/tool", false, nullptr},
      {"github.com/acme/tool", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    std::string decoded;
    CodeHostLink link = CodeHostLinkOf(c.target, "GitHub.com", &decoded);
    EXPECT_EQ(link.page_without_repository, c.page_without_repository);
    ASSERT_EQ(link.repository.has_value(), c.repository != nullptr);
    if (link.repository) {
      EXPECT_EQ(std::string(link.repository->owner) + "/" +
                    std::string(link.repository->name),
                c.repository);
      // The same repository as the parse of RepositoryPathOf.
      std::optional<RepositoryPath> parsed =
          RepositoryPathOf(c.target, "github.com");
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(RepositoryKey(*parsed), RepositoryKey(*link.repository));
    }
  }
}

}  // namespace
}  // namespace row

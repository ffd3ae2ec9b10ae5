#include "row/code_hosts.h"

#include <gtest/gtest.h>

namespace row {
namespace {

TEST(HostedRepositoryOfPathTest, EachKindSplitsItsPaths) {
  using K = HostKind;
  struct Case {
    K kind;
    const char* path;
    const char* repository;  // nullptr: none
  };
  const Case kCases[] = {
      {K::kGitlab, "/g/p", "g/p"},
      {K::kGitlab, "/g/p/", "g/p"},
      {K::kGitlab, "/g/s/p", "g/s/p"},
      {K::kGitlab, "/g/s/t/p.git", "g/s/t/p"},
      {K::kGitlab, "/g/s/p/-/tree/main", "g/s/p"},
      {K::kGitlab, "/g/p/-/issues/3", "g/p"},
      {K::kGitlab, "/g/p/tree/master/src", "g/p"},
      {K::kGitlab, "/g/p/blob/main/README.md", "g/p"},
      {K::kGitlab, "/Group/Sub/Project", "Group/Sub/Project"},
      {K::kGitlab, "/tree/p", "tree/p"},  // a group may be named so
      {K::kGitlab, "/g", nullptr},        // a group's page
      {K::kGitlab, "/g/", nullptr},
      {K::kGitlab, "/g/-/p", nullptr},
      {K::kGitlab, "/g//p", nullptr},
      {K::kGitlab, "/g/.git", nullptr},
      {K::kGitlab, "/explore/projects", nullptr},
      {K::kGitlab, "/-/snippets/1", nullptr},
      {K::kGitlab, "/", nullptr},
      {K::kGitlab, "", nullptr},
      {K::kForgejo, "/o/r", "o/r"},
      {K::kForgejo, "/o/r.GIT/src/branch/main", "o/r"},
      {K::kForgejo, "/o/r/s", "o/r"},
      {K::kForgejo, "/o", nullptr},
      {K::kForgejo, "/explore/repos", nullptr},
      {K::kForgejo, "/user/login", nullptr},
      {K::kForgejo, "/o//r", nullptr},
      {K::kGitea, "/o/r", "o/r"},
      {K::kGitea, "/org/team", nullptr},
      {K::kGithub, "/o/r.git", "o/r"},
      {K::kGithub, "/explore/x", "explore/x"},  // as github.com reads it
      {K::kGithub, "/o", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(HostKindName(c.kind)) + " " + c.path);
    std::optional<std::string> repository =
        HostedRepositoryOfPath(c.path, c.kind);
    if (c.repository == nullptr) {
      EXPECT_FALSE(repository) << *repository;
    } else {
      ASSERT_TRUE(repository);
      EXPECT_EQ(*repository, c.repository);
    }
  }
}

TEST(HostKindTest, NamesReadBack) {
  for (HostKind kind : {HostKind::kGithub, HostKind::kGitlab,
                        HostKind::kForgejo, HostKind::kGitea}) {
    EXPECT_EQ(HostKindNamed(HostKindName(kind)), kind);
  }
  EXPECT_FALSE(HostKindNamed("GitLab"));
  EXPECT_FALSE(HostKindNamed(""));
}

}  // namespace
}  // namespace row

#include "row/repository.h"

#include <gtest/gtest.h>

namespace row {
namespace {

TEST(RepositoryOfPathTest, OwnerAndNameOrNone) {
  struct Case {
    const char* path;
    const char* owner;  // nullptr: no repository
    const char* name;
  };
  const Case cases[] = {
      {"/owner/repo", "owner", "repo"},
      {"/owner/repo/", "owner", "repo"},
      {"/owner/repo/tree/main", "owner", "repo"},
      {"/o/two words", "o", "two words"},
      {"", nullptr, nullptr},
      {"/", nullptr, nullptr},
      {"/traccar", nullptr, nullptr},
      {"/traccar/", nullptr, nullptr},
      {"/cozy/", nullptr, nullptr},
      {"/owner//repo", nullptr, nullptr},
      {"//repo", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<RepositoryPath> got = RepositoryOfPath(c.path);
    if (c.owner == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.path;
    EXPECT_EQ(got->owner, c.owner) << c.path;
    EXPECT_EQ(got->name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace row

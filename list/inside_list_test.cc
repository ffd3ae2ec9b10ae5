/*
 * Sets up a real directory tree with symbolic links and checks which paths count as inside the
 * list. IsInsideList compares two real paths as text, OpenInsideList resolves links before it
 * compares, and ExistsInsideList first takes away "." and ".." by the text alone. The same path
 * can therefore fail for different reasons, and the tables below tell these apart.
 */
#include "list/inside_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace list {
namespace {

// A list in "list" of a scratch directory, a file beside it outside, and
// links of every kind into and out of the list.
class InsideListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_ / "list";
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/docs").c_str(), 0755), 0);
    test_support::WriteFile(dir_ + "/docs/a.md", "a");
    test_support::WriteFile(scratch_ / "outside", "secret");
    // A relative target is resolved from the directory that holds the link, so this one leads to
    // the file beside the list.
    Link("../outside", "out");
    Link(scratch_ / "outside", "out_absolute");
    Link("docs/a.md", "in");
    Link(dir_ + "/docs/a.md", "in_absolute");
    // symlink does not look at its target, so a link to a name not yet there, or never there, can
    // be made.
    Link("loop_b", "loop_a");
    Link("loop_a", "loop_b");
    Link("missing", "dangling");
    // Real paths are compared with this one, not with dir_: were the scratch directory itself
    // reached through a link, everything would seem to lie outside dir_.
    ASSERT_TRUE(RealListDirectory(dir_, &root_).ok());
  }

  void Link(const std::string& target, const std::string& name) {
    // A failed ASSERT leaves only this helper, but a fatal failure during SetUp keeps the test
    // body from running.
    ASSERT_EQ(::symlink(target.c_str(), (dir_ + "/" + name).c_str()), 0);
  }

  test_support::ScratchDir scratch_;
  std::string dir_;
  std::string root_;
};

TEST_F(InsideListTest, RealPathsInsideAndOut) {
  EXPECT_TRUE(IsInsideList("/a/list", "/a/list"));
  EXPECT_TRUE(IsInsideList("/a/list", "/a/list/x"));
  // A shared prefix is not enough: the byte after "/a/list" must be a slash, and here it is an
  // "i".
  EXPECT_FALSE(IsInsideList("/a/list", "/a/listing/x"));
  EXPECT_FALSE(IsInsideList("/a/list", "/a"));
  // The root "/" already ends in its slash, so it needs a rule of its own.
  EXPECT_TRUE(IsInsideList("/", "/etc/passwd"));
}

TEST_F(InsideListTest, OpensOnlyWhatStaysInside) {
  struct Case {
    const char* name;
    bool opened;
    // False together with `opened` means that the file failed to open for a reason of its own,
    // such as a loop of links.
    bool outside;
  };
  const Case cases[] = {
      {"docs/a.md", true, false},    {"in", true, false},
      {"in_absolute", true, false},  {"out", false, true},
      {"out_absolute", false, true}, {"loop_a", false, false},
      {"dangling", false, false},    {"docs/../../outside", false, true},
  };
  for (const Case& c : cases) {
    files::UniqueFd fd;
    base::Status opened = OpenInsideList(root_, dir_ + "/" + c.name, &fd);
    EXPECT_EQ(opened.ok(), c.opened) << c.name;
    EXPECT_EQ(fd.valid(), c.opened) << c.name;
    EXPECT_EQ(opened.code<ListFault>() == ListFault::kOutsideList, c.outside)
        << c.name;
    if (c.outside) {
      EXPECT_EQ(opened.message(), "outside the list");
    }
  }
  files::UniqueFd fd;
  EXPECT_EQ(OpenInsideList(root_, dir_ + "/dangling", &fd).error_number(),
            ENOENT);
}

TEST_F(InsideListTest, ExistsOnlyInsideAfterNormalisation) {
  struct Case {
    const char* path;
    bool exists;
  };
  // "docs/" loses its empty last name and is looked up as "docs". "../list/docs/a.md" would lead
  // back to a file that exists, but is refused at its first "..", before the disk is asked.
  const Case cases[] = {
      {"docs/a.md", true},
      {"./docs/../docs/a.md", true},
      {"docs", true},
      {"docs/", true},
      {"in", true},
      {"../list/docs/a.md", false},  // climbs out by its text
      {"../../../../etc/passwd", false},
      {"../outside", false},
      {"docs/../../outside", false},
      {"out", false},  // a link out of the list
      {"out_absolute", false},
      {"loop_a", false},
      {"dangling", false},
      {"docs/a.md/x", false},
      {"nothing.md", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExistsInsideList(root_, dir_, c.path), c.exists) << c.path;
  }
}

TEST_F(InsideListTest, ADeniedLookUpIsNotThere) {
  // Root passes the permission check that this test depends on.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ASSERT_EQ(::mkdir((dir_ + "/closed").c_str(), 0755), 0);
  test_support::WriteFile(dir_ + "/closed/x.md", "x");
  // Closed only after the file is written, since reaching a name in a directory needs search
  // permission on it.
  ASSERT_EQ(::chmod((dir_ + "/closed").c_str(), 0), 0);
  // Not a fatal check, so the permissions are given back below even when it fails.
  EXPECT_FALSE(ExistsInsideList(root_, dir_, "closed/x.md"));
  ::chmod((dir_ + "/closed").c_str(), 0755);
}

}  // namespace
}  // namespace list

#include "files/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace files {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItOwnsOnceAndOnlyThat) {
  int raw = OpenNull();
  ASSERT_GE(raw, 0);
  {
    UniqueFd fd(raw);
    EXPECT_TRUE(fd.valid());
    EXPECT_EQ(fd.get(), raw);
    UniqueFd moved = std::move(fd);
    EXPECT_FALSE(fd.valid());  // NOLINT(bugprone-use-after-move): told empty
    EXPECT_EQ(moved.get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw)) << "closed when its owner went";

  int kept = OpenNull();
  int other = OpenNull();
  {
    UniqueFd fd(kept);
    EXPECT_EQ(fd.release(), kept);
    EXPECT_FALSE(fd.valid());
    fd.reset(other);
    UniqueFd assigned;
    assigned = std::move(fd);
    EXPECT_EQ(assigned.get(), other);
    assigned = UniqueFd();
    EXPECT_FALSE(IsOpen(other)) << "closed when replaced";
  }
  EXPECT_TRUE(IsOpen(kept)) << "released, so not closed";
  ::close(kept);

  // Owners in a growing vector move, and close each descriptor once.
  std::vector<int> raws;
  {
    std::vector<UniqueFd> fds;
    for (int i = 0; i < 20; ++i) {
      raws.push_back(OpenNull());
      fds.emplace_back(raws.back());
    }
    for (int fd : raws) EXPECT_TRUE(IsOpen(fd));
  }
  for (int fd : raws) EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, CloseTellsTheOutcome) {
  UniqueFd none;
  EXPECT_EQ(none.Close().error_number(), 0);
  int raw = OpenNull();
  UniqueFd fd(raw);
  EXPECT_EQ(fd.Close().error_number(), 0);
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(IsOpen(raw));
  UniqueFd stale(raw);  // no longer open
  EXPECT_EQ(stale.Close().error_number(), EBADF);
  EXPECT_FALSE(stale.valid());
}

}  // namespace
}  // namespace files

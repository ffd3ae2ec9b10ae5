#include "vet/progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace vet {
namespace {

// All that can be read from `fd` now, waiting at most a little for it.
std::string Drain(int fd) {
  std::string text;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) return text;
    char chunk[512];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

TEST(ProgressBarTest, DrawsAtATerminalAtMostTenTimesASecond) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  {
    ProgressBar bar(side);
    bar.Update({1, 3, 0});
    bar.Update({2, 3, 1});  // too soon: not drawn
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    bar.Update({3, 3, 1});
    bar.Finish();
    bar.Update({3, 3, 1});  // after the end: nothing
  }
  std::string shown = Drain(terminal);
  EXPECT_EQ(shown.find("\r\x1b[Klinks: 1/3, 0 dead, 0.0 s"), 0u) << shown;
  EXPECT_EQ(shown.find("2/3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\x1b[Klinks: 3/3, 1 dead, 0.1 s"), std::string::npos)
      << shown;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
  EXPECT_EQ(shown.find("links:", shown.find("3/3")), std::string::npos);
  close(side);
  close(terminal);
}

TEST(ProgressBarTest, DrawsNothingElsewhere) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    ProgressBar bar(pipe_ends[1]);
    bar.Update({1, 2, 1});
    bar.Finish();
  }
  close(pipe_ends[1]);
  EXPECT_EQ(Drain(pipe_ends[0]), "");
  close(pipe_ends[0]);
}

}  // namespace
}  // namespace vet

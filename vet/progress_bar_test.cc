#include "vet/progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>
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
  // Two drawings, the second too soon one left out, then the clearing.
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      shown, parts,
      std::regex("\r\x1b\\[Klinks: 1/3, 0 dead, \\d+\\.\\d s"
                 "\r\x1b\\[Klinks: 3/3, 1 dead, (\\d+)\\.(\\d) s"
                 "\r\x1b\\[K")))
      << shown;
  EXPECT_GE(std::stoi(parts[1]) * 10 + std::stoi(parts[2]), 1) << shown;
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

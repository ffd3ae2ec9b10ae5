/*
 * Runs the bar against a pseudo-terminal, or a pipe where nothing may be drawn, and parses the
 * bytes that arrive at the other end. Each bar lives in an inner block, so its destructor has run
 * before Drain reads. Elapsed times are matched by form only, since they depend on how fast the
 * test runs.
 */
#include "vet/run/progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vet {
namespace {

// A pseudo-terminal: the bar draws on `*side`, the test reads `*terminal`.
void OpenTerminal(int* terminal, int* side) {
  *terminal = posix_openpt(O_RDWR | O_NOCTTY);
  // A failed ASSERT_ returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  ASSERT_GE(*terminal, 0);
  ASSERT_EQ(grantpt(*terminal), 0);
  ASSERT_EQ(unlockpt(*terminal), 0);
  *side = open(ptsname(*terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(*side, 0);
}

// All that can be read from `fd` now, waiting at most a little for it.
std::string Drain(int fd) {
  std::string text;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    // 200 ms of silence ends the reading, so a terminal whose other side is still open does not
    // block the test.
    if (poll(&ready, 1, 200) <= 0) return text;
    char chunk[512];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

TEST(ProgressBarTest, DrawsAtATerminalAtMostTenTimesASecond) {
  int terminal = -1, side = -1;
  ASSERT_NO_FATAL_FAILURE(OpenTerminal(&terminal, &side));
  {
    ProgressBar bar(side);
    bar.Update({1, 3, 0});
    bar.Update({2, 3, 1});  // too soon: not drawn
    // Longer than the 100 ms interval, which still counts from the first drawing because the
    // refused one did not restart it.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    bar.Update({3, 3, 1});
    bar.Finish();
    bar.Update({3, 3, 1});  // after the end: nothing
  }
  std::string shown = Drain(terminal);
  // Two drawings, the second too soon one left out, then the clearing.
  const std::string kRedraw = "\r\x1b[K";
  std::vector<std::string> lines;
  // Splits the output at the redraw sequence, which must also open it. The clearing by Finish has
  // no text after it, so it yields the empty third piece.
  for (size_t at = 0; at < shown.size();) {
    ASSERT_EQ(shown.compare(at, kRedraw.size(), kRedraw), 0) << shown;
    at += kRedraw.size();
    size_t next = shown.find(kRedraw, at);
    if (next == std::string::npos) next = shown.size();
    lines.push_back(shown.substr(at, next - at));
    at = next;
  }
  ASSERT_EQ(lines.size(), 3u) << shown;
  EXPECT_EQ(lines[2], "") << shown;
  int whole = -1, tenths = -1;
  char unit = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "links: 1/3, 0 dead, %d.%1d %c",
                        &whole, &tenths, &unit),
            3)
      << shown;
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "links: 3/3, 1 dead, %d.%1d %c",
                        &whole, &tenths, &unit),
            3)
      << shown;
  EXPECT_EQ(unit, 's') << shown;
  for (int i : {0, 1}) EXPECT_TRUE(lines[i].ends_with(" s")) << shown;
  // whole and tenths now hold the second drawing's time, at least 120 ms after the start: "0.1 s"
  // gives 0 * 10 + 1 = 1.
  EXPECT_GE(whole * 10 + tenths, 1) << shown;
  close(side);
  close(terminal);
}

TEST(ProgressBarTest, CountsRepositoriesToo) {
  int terminal = -1, side = -1;
  ASSERT_NO_FATAL_FAILURE(OpenTerminal(&terminal, &side));
  {
    ProgressBar bar(side);
    bar.UpdateRepos(100, 2000);
  }
  std::string shown = Drain(terminal);
  int whole = -1, tenths = -1;
  ASSERT_EQ(
      std::sscanf(shown.c_str(), "\r\x1b[Krepositories: 100/2000, %d.%1d s",
                  &whole, &tenths),
      2)
      << shown;
  // Finish was not called here, so the closing sequence comes from the destructor.
  EXPECT_TRUE(shown.ends_with(" s\r\x1b[K")) << shown;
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
  // With the write end closed, Drain meets the end of the file at once.
  close(pipe_ends[1]);
  EXPECT_EQ(Drain(pipe_ends[0]), "");
  close(pipe_ends[0]);
}

}  // namespace
}  // namespace vet

/*
 * Runs StandardOutput over real descriptors: a pipe read back, and a device that refuses writes.
 */
#include "cli/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "files/unique_fd.h"

namespace cli {
namespace {

TEST(StandardOutputTest, WritesEverythingAndTellsNothingWhenAllIsWritten) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  files::UniqueFd read_end(ends[0]);
  files::UniqueFd write_end(ends[1]);
  std::ostringstream err;
  {
    StandardOutput output(write_end.get());
    output.stream() << "line one\n" << 2 << '\n';
    EXPECT_TRUE(output.Finish("tabulate", err));
  }
  // With the write end closed, the read below meets end of file instead of blocking if nothing was
  // written.
  write_end.reset();
  // Room for more than the 11 bytes expected, so that surplus output would show.
  std::string got(64, '\0');
  ssize_t n = ::read(read_end.get(), got.data(), got.size());
  ASSERT_GE(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, "line one\n2\n");
  EXPECT_EQ(err.str(), "");
}

TEST(StandardOutputTest, AFailedWriteIsToldInTheProgramsName) {
  // /dev/full opens normally but fails writes with ENOSPC, the reason in the expected message.
  files::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (!full.valid()) GTEST_SKIP() << "no /dev/full here";
  std::ostringstream err;
  StandardOutput output(full.get());
  output.stream() << "lost\n";
  EXPECT_FALSE(output.Finish("vet", err));
  EXPECT_EQ(err.str(), "vet: write standard output: no space left on device\n");
}

}  // namespace
}  // namespace cli

#include "tabulate/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "files/file_util.h"
#include "gtest/gtest.h"
#include "tests/support/test_support.h"

namespace tabulate {
namespace {

class OpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    std::ofstream(dir_ + "/present", std::ios::binary) << "a\r\nb";
  }
  test_support::ScratchDir scratch_;
  std::string dir_;
};

TEST_F(OpenFilesTest, ReportsEachOpenAndKeepsFilesUntilCloseAll) {
  OpenFiles files;
  std::ostringstream out;
  int present = -1;
  ASSERT_TRUE(
      files.OpenForReading(dir_ + "/present", "opened it", out, &present).ok());
  ASSERT_GE(present, 0);
  int missing = -1;
  EXPECT_EQ(
      files.OpenForReading(dir_ + "/missing", "not printed", out, &missing)
          .error_number(),
      ENOENT);
  EXPECT_EQ(missing, -1) << "untouched after a failed open";
  int silent = -1;
  ASSERT_TRUE(files.OpenForReading(dir_ + "/present", "", out, &silent).ok());
  ASSERT_GE(silent, 0);
  EXPECT_EQ(out.str(), "opened it\nopen " + dir_ +
                           "/missing: no such file or directory\n");

  std::string content;
  EXPECT_TRUE(files::ReadAll(present, &content).ok());
  EXPECT_EQ(content, "a\r\nb") << "raw bytes";

  EXPECT_NE(fcntl(silent, F_GETFD), -1) << "still open";
  files.CloseAll();
  EXPECT_EQ(fcntl(present, F_GETFD), -1);
  EXPECT_EQ(fcntl(silent, F_GETFD), -1);
  files.CloseAll();  // nothing left to close
}

TEST_F(OpenFilesTest, ReadErrorKeepsWhatWasRead) {
  OpenFiles files;
  std::ostringstream out;
  int fd = -1;
  ASSERT_TRUE(files.OpenForReading(dir_, "", out, &fd).ok());  // a directory
  ASSERT_GE(fd, 0);                                            // opens...
  std::string content;
  base::Status read = files::ReadAll(fd, &content);
  EXPECT_EQ(read.error_number(), EISDIR);  // ...but cannot be read
  EXPECT_EQ(content, "");
}

TEST_F(OpenFilesTest, ARegularFileOnlyOpenRefusesADirectory) {
  OpenFiles files;
  std::ostringstream out;
  int fd = -1;
  EXPECT_EQ(files
                .OpenForReading(dir_, "not printed", out, &fd,
                                files::OpenKind::kRegularFile)
                .code<files::FileFault>(),
            files::FileFault::kNotRegularFile);
  EXPECT_EQ(fd, -1);
  EXPECT_TRUE(files
                  .OpenForReading(dir_ + "/present", "opened", out, &fd,
                                  files::OpenKind::kRegularFile)
                  .ok());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(out.str(), "open " + dir_ + ": not a regular file\nopened\n");
}

TEST_F(OpenFilesTest, AFifoIsAFailedOpenAndNeverWaits) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // no writer: an open would wait
  alarm(20);  // a blocking open fails the test instead of hanging it
  OpenFiles files;
  std::ostringstream out;
  int fd = -1;
  base::Status failure = files.OpenForReading(fifo, "not printed", out, &fd);
  alarm(0);
  EXPECT_EQ(failure.code<files::FileFault>(),
            files::FileFault::kNotRegularFile);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(out.str(), "open " + fifo + ": not a regular file\n");
  unlink(fifo.c_str());
}

}  // namespace
}  // namespace tabulate

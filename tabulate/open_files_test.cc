#include "tabulate/open_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace tabulate {
namespace {

class OpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/open_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::ofstream(dir_ + "/present", std::ios::binary) << "a\r\nb";
  }
  void TearDown() override {
    unlink((dir_ + "/present").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(OpenFilesTest, ReportsEachOpenAndKeepsFilesUntilCloseAll) {
  OpenFiles files;
  std::ostringstream out;
  int error = -1;
  int present =
      files.OpenForReading(dir_ + "/present", "opened it", out, &error);
  ASSERT_GE(present, 0);
  EXPECT_EQ(error, 0);
  int missing =
      files.OpenForReading(dir_ + "/missing", "not printed", out, &error);
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(error, ENOENT);
  int silent = files.OpenForReading(dir_ + "/present", "", out);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(out.str(), "opened it\nopen " + dir_ +
                           "/missing: no such file or directory\n");

  std::string content = "old";
  EXPECT_EQ(ReadWhole(present, &content), 0);
  EXPECT_EQ(content, "a\r\nb") << "raw bytes, content replaced";
  EXPECT_EQ(ReadWhole(-1, &content), 0);
  EXPECT_EQ(content, "") << "a failed open reads as empty";

  EXPECT_NE(fcntl(silent, F_GETFD), -1) << "still open";
  files.CloseAll();
  EXPECT_EQ(fcntl(present, F_GETFD), -1);
  EXPECT_EQ(fcntl(silent, F_GETFD), -1);
  files.CloseAll();  // nothing left to close
}

TEST_F(OpenFilesTest, ReadErrorKeepsWhatWasRead) {
  OpenFiles files;
  std::ostringstream out;
  int fd = files.OpenForReading(dir_, "", out);  // a directory opens...
  ASSERT_GE(fd, 0);
  std::string content;
  EXPECT_EQ(ReadWhole(fd, &content), EISDIR);  // ...but cannot be read
  EXPECT_EQ(content, "");
}

}  // namespace
}  // namespace tabulate

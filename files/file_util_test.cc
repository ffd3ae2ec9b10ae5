#include "files/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace files {
namespace {

using test_support::ModeOf;
using test_support::ReadFile;
using test_support::RunAsNobody;
using test_support::ScratchDir;
using test_support::WriteFile;

TEST(ErrnoText, IsTheSystemReasonInLowerCase) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {EISDIR, "is a directory"},
      {ENOSPC, "no space left on device"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrnoText(error), text);
    base::Status failure = ErrnoError(error);
    EXPECT_EQ(failure.message(), text);
    EXPECT_EQ(failure.error_number(), error);
    EXPECT_EQ(failure.code<FileFault>(), std::nullopt);
  }
  const std::pair<FileFault, const char*> faults[] = {
      {FileFault::kNotRegularFile, "not a regular file"},
      {FileFault::kTooLargeForMemory, "too large for memory"},
  };
  for (const auto& [fault, text] : faults) {
    SCOPED_TRACE(text);
    base::Status failure = FileFaultError(fault);
    EXPECT_EQ(failure.message(), text);
    EXPECT_EQ(failure.code<FileFault>(), fault);
    EXPECT_EQ(failure.error_number(), 0);
  }
  EXPECT_EQ(FileErrorText("open", "type.lst", ENOENT),
            "open type.lst: no such file or directory");
  EXPECT_EQ(FileErrorText("read", "data.json",
                          FileFaultError(FileFault::kNotRegularFile)),
            "read data.json: not a regular file");
}

TEST(ReadAll, ReadsEverythingAndReportsAFailedRead) {
  ScratchDir dir;
  std::string big(200000, 'z');
  WriteFile(dir / "f", big);
  int fd = ::open((dir / "f").c_str(), O_RDONLY);
  std::string content = "kept:";
  EXPECT_TRUE(ReadAll(fd, &content).ok());
  EXPECT_EQ(content, "kept:" + big);
  ::close(fd);

  fd = ::open(dir.path().c_str(), O_RDONLY);
  content.clear();
  base::Status read = ReadAll(fd, &content);
  EXPECT_EQ(read.error_number(), EISDIR);
  EXPECT_EQ(read.message(), "is a directory");
  ::close(fd);
}

// Makes a socket file at `path`, as a server would; false if it cannot.
bool MakeSocketFile(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address),
                                sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

TEST(OpenForReading, NeverWaitsAndOpensOnlyFilesAndDirectories) {
  ScratchDir dir;
  WriteFile(dir / "file", "text");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);  // no writer: would
                                                         // block an open
  ASSERT_TRUE(MakeSocketFile(dir / "socket"));
  ASSERT_EQ(::symlink("fifo", (dir / "to-fifo").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "to-zero").c_str()), 0);
  ::alarm(20);  // a blocking open fails the test instead of hanging it
  enum Want { kOpens, kMissing, kNotRegular };
  struct Case {
    const char* label;
    std::string path;
    Want want;
  };
  const Case cases[] = {
      {"a regular file", dir / "file", kOpens},
      {"a directory", dir.path(), kOpens},
      {"a missing file", dir / "missing", kMissing},
      {"a FIFO", dir / "fifo", kNotRegular},
      {"a link to a FIFO", dir / "to-fifo", kNotRegular},
      {"a device", "/dev/null", kNotRegular},
      {"a link to a device", dir / "to-zero", kNotRegular},
      {"a socket", dir / "socket", kNotRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UniqueFd fd(::open("/dev/null", O_RDONLY));  // given up by the open
    base::Status opened = OpenForReading(c.path, &fd);
    EXPECT_EQ(opened.ok(), c.want == kOpens);
    EXPECT_EQ(opened.error_number(), c.want == kMissing ? ENOENT : 0);
    if (c.want == kNotRegular) {
      EXPECT_EQ(opened.code<FileFault>(), FileFault::kNotRegularFile);
      EXPECT_EQ(opened.message(), "not a regular file");
    }
    if (c.want != kOpens) {
      EXPECT_EQ(fd.get(), -1);
      continue;
    }
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "blocking again";
    EXPECT_EQ(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
  ::alarm(0);
}

TEST(ReadAll, RefusesAFileLargerThanTheMemoryWithoutReadingIt) {
  ScratchDir dir;
  int fd = ::open((dir / "sparse").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  if (::ftruncate(fd, off_t{1} << 40) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system refuses a sparse file of 1 TiB";
  }
  std::string content = "kept";
  EXPECT_EQ(ReadAll(fd, &content).code<FileFault>(),
            FileFault::kTooLargeForMemory);
  EXPECT_EQ(content, "kept");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "nothing read";
  ::close(fd);
}

TEST(RemoveLeftoverTemporaries, RemovesOnlyTheTemporaryFilesOfItsTarget) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".data.json.tmp.Ab3xY9", true},
      {".data.json.tmp.XXXXXX", true},
      {".data.json.tmp.000000", true},
      {".data.json.tmp.abc12", false},    // one letter short
      {".data.json.tmp.abc1234", false},  // one too many
      {".data.json.tmp.ab-d_f", false},   // not letters or digits
      {".data.json.tmp.", false},
      {"data.json.tmp.abcdef", false},  // not hidden
      {".data.jsonXtmp.abcdef", false},
      {".README.md.tmp.abcdef", false},  // another file's
      {".data.json.tmp.dir123", false},  // a directory, made below
      {".data.json.tmp.lnk123", false},  // a link, made below
      {"data.json", false},
  };
  for (const Case& c : cases) {
    if (c.name == ".data.json.tmp.dir123") {
      ASSERT_EQ(::mkdir((dir / "real" + "/" + c.name).c_str(), 0755), 0);
    } else if (c.name == ".data.json.tmp.lnk123") {
      ASSERT_EQ(::symlink("data.json", (dir / "real/" + c.name).c_str()), 0);
    } else {
      WriteFile(dir / "real/" + c.name, "partial");
    }
  }
  // Beside a link, the names of the link are not the target's.
  WriteFile(dir / ".data.json.tmp.abcdef", "not ours");
  EXPECT_EQ(RemoveLeftoverTemporaries(dir / "real/data.json"), 3);
  std::set<std::string> left = ScratchDir::ListDir(dir / "real");
  for (const Case& c : cases) {
    EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
  }
  EXPECT_EQ(dir.Names(),
            (std::set<std::string>{".data.json.tmp.abcdef", "real"}));
  EXPECT_EQ(RemoveLeftoverTemporaries(dir / "missing/data.json"), 0);
}

TEST(ReplaceFile, NewFileGetsDefaultModeLessTheMask) {
  ScratchDir dir;
  mode_t old_mask = ::umask(027);
  base::Status status = ReplaceFile(dir / "new", "text");
  ::umask(old_mask);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadFile(dir / "new"), "text");
  EXPECT_EQ(ModeOf(dir / "new"), 0640u);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"new"});
}

TEST(ReplaceFile, ExistingFileKeepsItsModeAndGetsTheWholeText) {
  ScratchDir dir;
  WriteFile(dir / "f", std::string(10000, 'o'), 0604);
  ASSERT_TRUE(ReplaceFile(dir / "f", "short").ok());
  EXPECT_EQ(ReadFile(dir / "f"), "short");
  EXPECT_EQ(ModeOf(dir / "f"), 0604u);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"f"});
}

TEST(ReplaceFile, PiecesFollowEachOtherWithNothingBetween) {
  // More pieces than one system call takes, empty ones among them, and one
  // larger than the rest together.
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
  }
  texts[1500] = std::string(1 << 20, 'x');
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& text : texts) whole += text;

  ScratchDir dir;
  ASSERT_TRUE(ReplaceFile(dir / "f", pieces).ok());
  EXPECT_TRUE(ReadFile(dir / "f") == whole);
  ASSERT_TRUE(ReplaceFile(dir / "f", std::vector<std::string_view>{}).ok());
  EXPECT_EQ(ReadFile(dir / "f"), "");
}

TEST(ReplaceFile, TakesTheContentsFromAWriterCallByCall) {
  ScratchDir dir;
  WriteFile(dir / "f", "old", 0600);
  // Many calls of the sink, some with no piece or empty ones.
  std::string whole;
  auto write = [&whole](const PieceSink& sink) {
    whole.clear();
    for (int i = 0; i < 2000; ++i) {
      std::string text = std::to_string(i) + ",";
      std::string_view pieces[] = {"", text, i % 3 == 0 ? "|" : ""};
      if (int error = sink(pieces)) return error;
      whole += text + (i % 3 == 0 ? "|" : "");
      if (int error = sink({})) return error;
    }
    return 0;
  };
  ASSERT_TRUE(ReplaceFile(dir / "f", dir / "f", write).ok());
  EXPECT_EQ(ReadFile(dir / "f"), whole);
  EXPECT_EQ(ModeOf(dir / "f"), 0600u);

  // A writer that fails after some of the text: the old file stays, and no
  // temporary file.
  auto fail = [](const PieceSink& sink) {
    std::string_view piece = "partial";
    if (int error = sink(std::span(&piece, 1))) return error;
    return ENOSPC;
  };
  base::Status status = ReplaceFile(dir / "f", dir / "f", fail);
  EXPECT_EQ(status.message(),
            "write " + (dir / "f") + ": no space left on device");
  EXPECT_EQ(status.error_number(), ENOSPC);
  EXPECT_EQ(ReadFile(dir / "f"), whole);
  EXPECT_EQ(ScratchDir::ListDir(dir.path()), std::set<std::string>{"f"});
}

TEST(ReplaceFile, WritesThroughSymbolicLinksWhichStayLinks) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  WriteFile(dir / "real/target", "old", 0600);
  // A chain of two links, the first one relative.
  ASSERT_EQ(::symlink("real/target", (dir / "hop").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "hop").c_str(), (dir / "link").c_str()), 0);
  ASSERT_TRUE(ReplaceFile(dir / "link", "new").ok());
  struct stat st;
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "real/target"), "new");
  EXPECT_EQ(ModeOf(dir / "real/target"), 0600u);
  EXPECT_EQ(ScratchDir::ListDir(dir / "real"), std::set<std::string>{"target"});

  // A dangling link creates its target.
  ASSERT_EQ(::symlink("real/made", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(ReplaceFile(dir / "dangling", "made").ok());
  EXPECT_EQ(ReadFile(dir / "real/made"), "made");
}

TEST(ReplaceFile, RefusesWhatItCannotReplace) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  base::Status status = ReplaceFile(dir / "sub", "x");
  EXPECT_EQ(status.message(), "open " + (dir / "sub") + ": is a directory");
  EXPECT_EQ(status.error_number(), EISDIR);
  status = ReplaceFile(dir / "missing/f", "x");
  EXPECT_EQ(status.message(),
            "open " + (dir / "missing/f") + ": no such file or directory");
  EXPECT_EQ(status.error_number(), ENOENT);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"sub"});
}

TEST(ReplaceFile, RefusesAFileThatTheUserMayNotWrite) {
  ScratchDir dir;
  // The directory would allow a rename over the read-only file.
  WriteFile(dir / "ro", "old", 0444);
  std::optional<std::string> message =
      RunAsNobody([&] { return ReplaceFile(dir / "ro", "new").message(); });
  if (!message) GTEST_SKIP() << "needs root to act as nobody";
  EXPECT_EQ(*message, "open " + (dir / "ro") + ": permission denied");
  EXPECT_EQ(ReadFile(dir / "ro"), "old");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"ro"});
}

TEST(ReplaceFile, FailsInADirectoryThatTheUserMayNotWrite) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0755), 0);
  WriteFile(dir / "locked/f", "old", 0666);
  std::optional<std::string> message = RunAsNobody(
      [&] { return ReplaceFile(dir / "locked/f", "new").message(); });
  if (!message) GTEST_SKIP() << "needs root to act as nobody";
  EXPECT_EQ(*message, "open " + (dir / "locked/f") + ": permission denied");
  EXPECT_EQ(ReadFile(dir / "locked/f"), "old");
  EXPECT_EQ(ScratchDir::ListDir(dir / "locked"), std::set<std::string>{"f"});
}

}  // namespace
}  // namespace files

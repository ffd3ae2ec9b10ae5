#include "files/directory_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace files {
namespace {

using test_support::RunAsNobody;
using test_support::ScratchDir;
using test_support::WriteFile;

// Whether some open file holds a lock on `directory`: flock locks belong to
// an open file, so a second open of our own is refused too.
bool IsLocked(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

TEST(DirectoryLock, LocksTheDirectoryWhereTheTargetIsReplaced) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "links").c_str(), 0755), 0);
  WriteFile(dir / "real/data.json", "{}");
  WriteFile(dir / "plain.json", "{}");
  ASSERT_EQ(::symlink("../real/data.json", (dir / "links/relative").c_str()),
            0);
  ASSERT_EQ(::symlink((dir / "links/relative").c_str(),
                      (dir / "links/chain").c_str()),
            0);
  ASSERT_EQ(::symlink("../real/new.json", (dir / "links/dangling").c_str()), 0);
  struct Case {
    const char* label;
    std::string path, target, locked;
  };
  const Case cases[] = {
      {"a plain file", dir / "plain.json", dir / "plain.json", dir.path()},
      {"a missing file", dir / "new.json", dir / "new.json", dir.path()},
      {"a relative link", dir / "links/relative",
       dir / "links/../real/data.json", dir / "real"},
      {"a chain of links", dir / "links/chain", dir / "links/../real/data.json",
       dir / "real"},
      {"a link to a missing file", dir / "links/dangling",
       dir / "links/../real/new.json", dir / "real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DirectoryLock lock;
    base::Status status = lock.Lock(c.path);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(lock.target(), c.target);
    EXPECT_TRUE(IsLocked(c.locked));
    EXPECT_FALSE(IsLocked(dir / "links")) << "the link's own directory";
    lock.Unlock();
    EXPECT_FALSE(IsLocked(c.locked));
    EXPECT_EQ(lock.target(), "");
  }
}

TEST(DirectoryLock, RefusesWhatItCannotLock) {
  ScratchDir dir;
  // Writable but not readable: a rename could happen there, a lock cannot.
  ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0300), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir / "closed").c_str(), test_support::kNobody,
                      test_support::kNobody),
              0);
  }
  ASSERT_EQ(::symlink("closed/data.json", (dir / "into-closed").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  struct Case {
    const char* label;
    std::string path, message;
    bool as_nobody;
  };
  const Case cases[] = {
      {"a directory that may not be read", dir / "closed/data.json",
       "lock " + (dir / "closed") + ": permission denied", true},
      {"a link into it", dir / "into-closed",
       "lock " + dir.path() + "/closed: permission denied", true},
      {"a missing directory", dir / "missing/data.json",
       "lock " + (dir / "missing") + ": no such file or directory", false},
      {"a loop of links", dir / "loop",
       "lock " + dir.path() + ": too many levels of symbolic links", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto attempt = [&] {
      DirectoryLock lock;
      std::string locked = lock.Lock(c.path).message();
      return locked + '\n' + lock.target() + '\n' +
             DirectoryLock::CheckLockable(c.path).message();
    };
    // Root may read any directory; an ordinary user owns the one made here.
    std::optional<std::string> result =
        c.as_nobody ? RunAsNobody(attempt) : attempt();
    if (!result) result = attempt();
    EXPECT_EQ(*result, c.message + "\n\n" + c.message);
  }
}

TEST(DirectoryLock, CheckLockableNeitherWaitsNorKeepsTheLock) {
  ScratchDir dir;
  std::string path = dir / "data.json";
  DirectoryLock held;
  ASSERT_TRUE(held.Lock(path).ok());
  // Held by another open file: lockable all the same, at once.
  EXPECT_TRUE(DirectoryLock::CheckLockable(path).ok());
  held.Unlock();
  EXPECT_TRUE(DirectoryLock::CheckLockable(path).ok());
  EXPECT_FALSE(IsLocked(dir.path()));
}

// Whether process `pid` waits for a lock, as /proc/locks shows it.
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, owner;
    fields >> number >> arrow >> kind >> advisory >> mode >> owner;
    if (arrow == "->" && kind == "FLOCK" && owner == std::to_string(pid)) {
      return true;
    }
  }
  return false;
}

TEST(DirectoryLock, FollowsALinkChangedWhileItWaits) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "old").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "new").c_str(), 0755), 0);
  std::string link = dir / "data.json";
  ASSERT_EQ(::symlink("old/data.json", link.c_str()), 0);
  // A descriptor of our own, so that the child can close its copy: the lock
  // belongs to the open file, which the copy would keep open.
  int held = ::open((dir / "old").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  int report[2], release[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // never outlives a broken parent
    ::close(held);
    ::close(report[0]);
    ::close(release[1]);
    DirectoryLock lock;
    base::Status status = lock.Lock(link);
    std::string line = status.ok() ? lock.target() : status.message();
    (void)!::write(report[1], line.data(), line.size());
    ::close(report[1]);
    char byte;
    (void)!::read(release[0], &byte, 1);  // holds the lock until told
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(release[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!WaitsForALock(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(WaitsForALock(child));
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink("new/data.json", link.c_str()), 0);
  ::close(held);

  pollfd ready{report[0], POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "the child took no lock";
  char buffer[4096];
  ssize_t n = ::read(report[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
            dir / "new/data.json");
  EXPECT_TRUE(IsLocked(dir / "new"));
  EXPECT_FALSE(IsLocked(dir / "old"));
  ::close(release[1]);
  ::close(report[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace files

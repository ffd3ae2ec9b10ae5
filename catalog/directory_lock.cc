#include "catalog/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "catalog/file_util.h"

namespace catalog {
namespace {

// A link that keeps changing under us would otherwise hold the store
// forever.
constexpr int kMaxAttempts = 100;

// Opens `directory` and locks it: returns the descriptor, or -1 with
// *error set. Without `wait`, a lock held elsewhere counts as taken, since
// the caller only asks whether it could be.
int OpenAndLock(const std::string& directory, bool wait, int* error) {
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    if (!wait && errno == EWOULDBLOCK) break;
    *error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsDirectoryOf(int fd, const std::string& directory) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::stat(directory.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Status LockError(const std::string& directory, int error) {
  return Status::Error(FileErrorText("lock", directory, error));
}

// Locks the directory of the final target of `path`: ok with *fd and
// *target set, or the error of DirectoryLock::Lock.
Status LockTargetDirectory(const std::string& path, bool wait, int* fd,
                           std::string* target) {
  std::string resolved;
  if (int error = ResolveLinks(path, &resolved)) {
    return LockError(DirectoryOf(path), error);
  }
  for (int attempt = 0;; ++attempt) {
    std::string directory = DirectoryOf(resolved);
    int error = 0;
    int locked = OpenAndLock(directory, wait, &error);
    if (locked < 0) return LockError(directory, error);
    // The link may have been changed while we waited: the rename must
    // happen in the directory that is locked.
    std::string now;
    error = ResolveLinks(path, &now);
    if (error == 0 && IsDirectoryOf(locked, DirectoryOf(now))) {
      *fd = locked;
      *target = std::move(now);
      return Status::Ok();
    }
    ::close(locked);
    if (error != 0) return LockError(directory, error);
    if (attempt == kMaxAttempts) return LockError(DirectoryOf(now), EAGAIN);
    resolved = std::move(now);
  }
}

}  // namespace

Status DirectoryLock::Lock(const std::string& path) {
  Unlock();
  return LockTargetDirectory(path, /*wait=*/true, &fd_, &target_);
}

Status DirectoryLock::CheckLockable(const std::string& path) {
  int fd = -1;
  std::string target;
  Status status = LockTargetDirectory(path, /*wait=*/false, &fd, &target);
  if (fd >= 0) ::close(fd);
  return status;
}

void DirectoryLock::Unlock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  fd_ = -1;
  target_.clear();
}

}  // namespace catalog

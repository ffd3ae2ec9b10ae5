#include "files/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/file_util.h"

namespace files {

using base::Status;

namespace {

// A link that keeps changing under us would otherwise hold the store
// forever.
constexpr int kMaxAttempts = 100;

// Opens `directory` and locks it: returns 0 with the descriptor in *fd, or
// the errno of the failed step. Without `wait`, a lock held elsewhere counts
// as taken, since the caller only asks whether it could be.
int OpenAndLock(const std::string& directory, bool wait, UniqueFd* fd) {
  UniqueFd opened;
  do {
    opened.reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } while (!opened.valid() && errno == EINTR);
  if (!opened.valid()) return errno;
  int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  while (::flock(opened.get(), operation) != 0) {
    if (errno == EINTR) continue;
    if (!wait && errno == EWOULDBLOCK) break;
    return errno;
  }
  *fd = std::move(opened);
  return 0;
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
Status LockTargetDirectory(const std::string& path, bool wait, UniqueFd* fd,
                           std::string* target) {
  std::string resolved;
  if (Status found = ResolveLinks(path, &resolved); !found.ok()) {
    return LockError(DirectoryOf(path), found.error_number());
  }
  for (int attempt = 0;; ++attempt) {
    std::string directory = DirectoryOf(resolved);
    UniqueFd locked;
    if (int error = OpenAndLock(directory, wait, &locked)) {
      return LockError(directory, error);
    }
    // The link may have been changed while we waited: the rename must
    // happen in the directory that is locked.
    std::string now;
    Status found = ResolveLinks(path, &now);
    if (found.ok() && IsDirectoryOf(locked.get(), DirectoryOf(now))) {
      *fd = std::move(locked);
      *target = std::move(now);
      return Status::Ok();
    }
    locked.reset();
    if (!found.ok()) return LockError(directory, found.error_number());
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
  UniqueFd fd;
  std::string target;
  return LockTargetDirectory(path, /*wait=*/false, &fd, &target);
}

void DirectoryLock::Unlock() {
  fd_.reset();  // closing releases the lock
  target_.clear();
}

}  // namespace files

#ifndef FILES_DIRECTORY_LOCK_H_
#define FILES_DIRECTORY_LOCK_H_

#include <string>

#include "base/status.h"
#include "files/unique_fd.h"

namespace files {

// An exclusive lock (flock) on the directory in which a file is replaced,
// held from a successful Lock() until Unlock() or the end of the object.
// Processes that lock before they read a file and keep the lock until they
// have renamed its replacement take turns, and so lose no update.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { Unlock(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Locks the directory that holds the final target of `path` (symbolic
  // links followed, up to 40; the final name may be missing), which is where
  // a rename onto that target happens; waits while another process holds
  // the lock. Once locked, follows the links again and starts over when the
  // target now lies in another directory. Returns ok, with target() the path
  // found under the lock, or "lock <dir>: <reason>", naming the directory
  // the way the links name it: "lock .: permission denied" for a directory
  // that this user may write but not read, "lock <dir>: no such file or
  // directory" for a missing one; a failed look-up of the links names the
  // directory of `path`. A lock already held is released first.
  base::Status Lock(const std::string& path);

  // Whether Lock(path) would succeed, told without waiting and without
  // keeping the lock: ok too while another process holds it. Fails the way
  // Lock() does.
  static base::Status CheckLockable(const std::string& path);

  // The final target of the locked path; empty when nothing is locked.
  const std::string& target() const { return target_; }

  // Releases the lock; nothing when none is held.
  void Unlock();

 private:
  UniqueFd fd_;
  std::string target_;
};

}  // namespace files

#endif  // FILES_DIRECTORY_LOCK_H_

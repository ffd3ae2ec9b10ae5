#ifndef FILES_UNIQUE_FD_H_
#define FILES_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

#include "base/status.h"

namespace files {

// The one owner of an open file descriptor: closes it when it goes, or when
// another takes its place. Movable, not copyable. A descriptor below 0 is
// none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  // The descriptor, still owned; -1 when there is none.
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Gives up the descriptor without closing it and returns it.
  int release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any (a failure to close is not told),
  // and takes `fd` in its place.
  void reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }

  // Closes the descriptor held, for a caller that must know whether the
  // close succeeded (a written file's last error can show only there). Ok,
  // also when none is held; else fails as a SystemError whose message is the
  // reason alone (ErrnoText), for the caller to word the line. The
  // descriptor is given up either way.
  base::Status Close();

 private:
  int fd_ = -1;
};

}  // namespace files

#endif  // FILES_UNIQUE_FD_H_

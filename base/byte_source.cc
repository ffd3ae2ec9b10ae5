#include "base/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace base {

ssize_t FdByteSource::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0 || errno != EINTR) return n < 0 ? -1 : n;
  }
}

ssize_t StringByteSource::Read(char* buffer, size_t size) {
  if (pos_ == data_.size()) return fail_at_end_ ? -1 : 0;
  size_t n = std::min({size, chunk_, data_.size() - pos_});
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<ssize_t>(n);
}

}  // namespace base

#ifndef BASE_BYTE_SOURCE_H_
#define BASE_BYTE_SOURCE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace base {

// Where bytes are read from: a file, standard input, or a string in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `size` (> 0) bytes into `buffer`. Returns the number of
  // bytes read, 0 at the end of input, or -1 on a read error.
  virtual ssize_t Read(char* buffer, size_t size) = 0;
};

// Reads from a file descriptor that it does not own; retries on EINTR.
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  ssize_t Read(char* buffer, size_t size) override;

 private:
  int fd_;
};

// Serves the bytes of a string, at most `chunk` bytes per read, the way a
// terminal serves one line per read when `chunk` is small. After the string
// it reports the end of input, or a read error when `fail_at_end` is set.
class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string data,
                            size_t chunk = static_cast<size_t>(-1),
                            bool fail_at_end = false)
      : data_(std::move(data)), chunk_(chunk), fail_at_end_(fail_at_end) {}
  ssize_t Read(char* buffer, size_t size) override;

 private:
  std::string data_;
  size_t chunk_;
  bool fail_at_end_;
  size_t pos_ = 0;
};

}  // namespace base

#endif  // BASE_BYTE_SOURCE_H_

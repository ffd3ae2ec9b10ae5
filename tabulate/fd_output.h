#ifndef TABULATE_FD_OUTPUT_H_
#define TABULATE_FD_OUTPUT_H_

#include <cstddef>
#include <ios>
#include <streambuf>
#include <vector>

namespace tabulate {

// A stream buffer that collects output in one large block and hands it to a
// file descriptor with write(2) when the block is full, on sync() and when
// destroyed: a run's output of hundreds of megabytes takes a few hundred
// system calls, not one per line. Longer pieces than the block are written
// straight through. Write errors end all further output silently (the run
// has nowhere to report them); Failed() tells whether one happened.
class FdOutputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kBlockSize = 256 << 10;

  explicit FdOutputBuffer(int fd, std::size_t block_size = kBlockSize);
  ~FdOutputBuffer() override;
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

  bool Failed() const { return failed_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes `size` bytes at `data` whole, retrying short writes and EINTR.
  void WriteAll(const char* data, std::size_t size);
  void Flush();

  int fd_;
  std::vector<char> block_;
  bool failed_ = false;
};

}  // namespace tabulate

#endif  // TABULATE_FD_OUTPUT_H_

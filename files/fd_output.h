#ifndef FILES_FD_OUTPUT_H_
#define FILES_FD_OUTPUT_H_

#include <sys/uio.h>

#include <cstddef>
#include <ios>
#include <ostream>
#include <span>
#include <streambuf>
#include <string_view>
#include <vector>

namespace files {

// A stream buffer that collects output in one large block and hands it to a
// file descriptor with writev(2) when the block is full, on sync() and when
// destroyed: a run's output of hundreds of megabytes takes a few hundred
// system calls, not one per line. Longer pieces than the block are written
// straight through. The first failed write ends all further output, which
// is dropped without a word: error() keeps its errno for the program to
// report (a closed pipe normally ends the program by SIGPIPE before).
// Interrupted writes are retried and short writes continued.
//
// Besides the bytes it copies, the buffer can queue pieces by reference
// (PutReferenced), to be written in their place without being copied.
class FdOutputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kBlockSize = 256 << 10;
  // Shorter pieces are copied even when offered by reference: a piece of
  // its own costs the system call about as much as copying them.
  static constexpr std::size_t kMinReferenced = 64;

  explicit FdOutputBuffer(int fd, std::size_t block_size = kBlockSize);
  ~FdOutputBuffer() override;
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

  // Puts the `size` bytes at `data` next in the output, as sputn() would,
  // but without copying them when they are kMinReferenced bytes or more:
  // the caller keeps them alive and unchanged until the buffer is next
  // flushed (by pubsync() or the stream's flush(), or its destruction; a
  // full block also flushes, so only a flush that the caller makes tells
  // for sure that the bytes are no longer needed).
  void PutReferenced(const char* data, std::size_t size);

  // The errno of the first failed write, or 0 while every write succeeded.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Queues the bytes copied into the block since the last queued piece.
  void QueueCopied();
  // Writes every queued piece whole, retrying short writes and EINTR, and
  // empties the block.
  void Flush();
  void WriteAll(const char* data, std::size_t size);

  int fd_;
  std::vector<char> block_;
  // Where the copied bytes not yet queued begin.
  char* copied_begin_;
  std::vector<iovec> pieces_;
  int error_ = 0;
};

// Puts `pieces` on `out` one after another, as the stream's write() would:
// by reference when `out` writes through an FdOutputBuffer, in which case
// the caller keeps them alive and unchanged until `out` is next flushed.
void PutPieces(std::span<const std::string_view> pieces, std::ostream& out);

}  // namespace files

#endif  // FILES_FD_OUTPUT_H_

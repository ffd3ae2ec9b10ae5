#include "tabulate/fd_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tabulate {

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t block_size)
    : fd_(fd), block_(block_size) {
  setp(block_.data(), block_.data() + block_.size());
}

FdOutputBuffer::~FdOutputBuffer() { Flush(); }

void FdOutputBuffer::WriteAll(const char* data, std::size_t size) {
  while (size > 0 && !failed_) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void FdOutputBuffer::Flush() {
  WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(block_.data(), block_.data() + block_.size());
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
  Flush();
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize FdOutputBuffer::xsputn(const char* s, std::streamsize n) {
  auto size = static_cast<std::size_t>(n);
  auto room = static_cast<std::size_t>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  Flush();
  if (size >= block_.size()) {
    WriteAll(s, size);
  } else {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
  }
  return n;
}

int FdOutputBuffer::sync() {
  Flush();
  return failed_ ? -1 : 0;
}

}  // namespace tabulate

#include "files/fd_output.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace files {
namespace {

constexpr std::size_t kMaxPieces = IOV_MAX;

}  // namespace

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t block_size)
    : fd_(fd), block_(block_size), copied_begin_(block_.data()) {
  setp(block_.data(), block_.data() + block_.size());
  pieces_.reserve(kMaxPieces + 1);
}

FdOutputBuffer::~FdOutputBuffer() { Flush(); }

void FdOutputBuffer::PutReferenced(const char* data, std::size_t size) {
  if (size < kMinReferenced) {
    xsputn(data, static_cast<std::streamsize>(size));
    return;
  }
  // Room for the copied bytes before the piece and for the piece itself.
  if (pieces_.size() + 2 > kMaxPieces) Flush();
  QueueCopied();
  pieces_.push_back(iovec{const_cast<char*>(data), size});
}

void FdOutputBuffer::QueueCopied() {
  if (pptr() == copied_begin_) return;
  pieces_.push_back(
      iovec{copied_begin_, static_cast<std::size_t>(pptr() - copied_begin_)});
  copied_begin_ = pptr();
}

void FdOutputBuffer::Flush() {
  QueueCopied();
  iovec* next = pieces_.data();
  iovec* end = next + pieces_.size();
  while (next != end && error_ == 0) {
    int count = static_cast<int>(
        std::min(static_cast<std::size_t>(end - next), kMaxPieces));
    ssize_t written = ::writev(fd_, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    // Skip what was written whole; a piece written in part goes again
    // from where the write stopped.
    auto left = static_cast<std::size_t>(written);
    while (next != end && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  pieces_.clear();
  setp(block_.data(), block_.data() + block_.size());
  copied_begin_ = block_.data();
}

void FdOutputBuffer::WriteAll(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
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
  return error_ != 0 ? -1 : 0;
}

void PutPieces(std::span<const std::string_view> pieces, std::ostream& out) {
  std::ostream::sentry ok(out);
  if (!ok) return;
  auto* direct = dynamic_cast<FdOutputBuffer*>(out.rdbuf());
  for (std::string_view piece : pieces) {
    if (direct != nullptr) {
      direct->PutReferenced(piece.data(), piece.size());
    } else {
      out.rdbuf()->sputn(piece.data(),
                         static_cast<std::streamsize>(piece.size()));
    }
  }
}

}  // namespace files

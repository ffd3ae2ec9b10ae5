/*
 * Checks the stream buffer against a real file and against descriptors that refuse writes. The
 * first two tests build the expected bytes in a string beside the output and compare them with the
 * file after a flush and again after the buffer is destroyed; the other two look at error(). A
 * 16-byte block makes short strings cross block boundaries. The buffer lives in an inner scope
 * because its destructor may still write, so the descriptor is closed only after it.
 */
#include "files/fd_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_support.h"

namespace files {
namespace {

// A file in a fresh temporary directory, removed afterwards.
class FdOutputBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running with a path built on an empty
    // directory name.
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_ / "out";
  }
  // Gives "" for a file that cannot be opened as well as for an empty one, so a test that expects
  // "" must have created the file.
  std::string ReadBack() {
    std::string content;
    FILE* f = fopen(path_.c_str(), "rb");
    if (f == nullptr) return content;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
      content.append(buffer, n);
    fclose(f);
    return content;
  }
  test_support::ScratchDir dir_;
  std::string path_;
};

TEST_F(FdOutputBufferTest, KeepsEveryByteAcrossBlockBoundaries) {
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string want;
  {
    FdOutputBuffer buffer(fd, 16);
    std::ostream out(&buffer);
    // Pieces below, at and above the block size, and single characters.
    for (std::string piece :
         {"abc", "0123456789abcdef", "x", "",
          "a piece that is longer than one block", "tail"}) {
      out << piece;
      want += piece;
      // put() goes through sputc(), which calls overflow() only when the put area is full, while
      // << reaches xsputn(); mixing them exercises both.
      out.put('\n');
      want += '\n';
    }
    out.flush();
    EXPECT_EQ(ReadBack(), want) << "flush hands over everything";
    // These 11 bytes fit in the 16-byte block, so they are left for the destructor to write.
    out << "after flush";
    want += "after flush";
    EXPECT_EQ(buffer.error(), 0);
  }
  close(fd);
  EXPECT_EQ(ReadBack(), want) << "the destructor flushes";
}

TEST_F(FdOutputBufferTest, ReferencedPiecesKeepTheirPlace) {
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Pieces short enough to be copied and long enough to be referenced,
  // more of them than one writev takes, between copied bytes that fill the
  // small block many times.
  const std::string short_piece(FdOutputBuffer::kMinReferenced - 1, 's');
  const std::string long_piece(FdOutputBuffer::kMinReferenced, 'L');
  const std::string huge_piece(100, 'H');
  std::string want;
  {
    FdOutputBuffer buffer(fd, 16);
    std::ostream out(&buffer);
    for (int i = 0; i < 3000; ++i) {
      // All three operands are lvalues of one type, so the reference names a string that outlives
      // the buffer, not a temporary copy that would die while its bytes are still queued.
      const std::string& piece =
          i % 3 == 0 ? short_piece : (i % 3 == 1 ? long_piece : huge_piece);
      std::string number = std::to_string(i);
      out << number;
      want += number;
      buffer.PutReferenced(piece.data(), piece.size());
      want += piece;
      // Puts two pieces side by side with no copied bytes between them: i = 0, 7 and 14 double the
      // short, the long and the huge piece.
      if (i % 7 == 0) {
        buffer.PutReferenced(piece.data(), piece.size());
        want += piece;
      }
      out.put('\n');
      want += '\n';
    }
    out.flush();
    EXPECT_EQ(ReadBack(), want) << "flush hands over everything";
    buffer.PutReferenced(long_piece.data(), long_piece.size());
    want += long_piece;
    EXPECT_EQ(buffer.error(), 0);
  }
  close(fd);
  EXPECT_EQ(ReadBack(), want) << "the destructor flushes";
}

// Each way that bytes reach the descriptor, on descriptors that fail
// differently.
TEST_F(FdOutputBufferTest, RecordsTheErrnoOfTheFailedWrite) {
  const std::string referenced(FdOutputBuffer::kMinReferenced, 'r');
  struct Way {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the string is passed in.
    void (*put)(FdOutputBuffer& buffer, std::ostream& out,
                const std::string& referenced);
  };
  const Way ways[] = {
      {"copied bytes, flushed",
       [](FdOutputBuffer&, std::ostream& out, const std::string&) {
         out << "short";
         out.flush();
       }},
      {"copied bytes, a full block",
       [](FdOutputBuffer&, std::ostream& out, const std::string&) {
         out << "0123456789";
         // 10 + 10 bytes exceed the block of 16, so the write fails here without a flush.
         out << "0123456789";
       }},
      {"a piece longer than the block",
       [](FdOutputBuffer&, std::ostream& out, const std::string&) {
         out << "a piece that is longer than one block";
       }},
      {"a referenced piece, flushed",
       [](FdOutputBuffer& buffer, std::ostream& out, const std::string& r) {
         buffer.PutReferenced(r.data(), r.size());
         out.flush();
       }},
  };
  struct Target {
    const char* path;
    int flags;
    int error;
  };
  const Target targets[] = {
      {"/dev/full", O_WRONLY, ENOSPC},
      {"/dev/null", O_RDONLY, EBADF},
  };
  for (const Target& target : targets) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(target.path) + ": " + way.name);
      int fd = open(target.path, target.flags);
      ASSERT_GE(fd, 0);
      {
        FdOutputBuffer buffer(fd, 16);
        std::ostream out(&buffer);
        EXPECT_EQ(buffer.error(), 0);
        way.put(buffer, out, referenced);
        EXPECT_EQ(buffer.error(), target.error);
        EXPECT_NE(buffer.error(), 0);
        // The error stays: a sync after the failed write reports it again.
        EXPECT_EQ(buffer.pubsync(), -1);
      }
      close(fd);
    }
  }
}

// Once a write failed, nothing more is written, even where it would now
// succeed, and the first errno stays: the output never resumes with a gap.
TEST_F(FdOutputBufferTest, AfterAFailureKeepsTheFirstErrnoAndWritesNothing) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  const std::string referenced(FdOutputBuffer::kMinReferenced, 'r');
  {
    FdOutputBuffer buffer(fd, 16);
    std::ostream out(&buffer);
    out << "lost";
    out.flush();
    ASSERT_EQ(buffer.error(), ENOSPC);
    // The same descriptor number now names a writable file.
    ASSERT_EQ(dup2(file, fd), fd);
    // The failed flush set badbit; left set, the stream itself would drop the output and the
    // buffer's own refusal would go untested.
    out.clear();
    out << "after";
    out << "a piece that is longer than one block";
    buffer.PutReferenced(referenced.data(), referenced.size());
    out.flush();
    EXPECT_EQ(buffer.error(), ENOSPC);
  }
  close(fd);
  close(file);
  EXPECT_EQ(ReadBack(), "");
}

}  // namespace
}  // namespace files

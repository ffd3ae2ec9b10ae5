// The least that any store of one entry has to do, as a yardstick for the
// store benchmark: read the catalogue whole, pass over every byte once, write
// a new file of the same size plus one entry's bytes, flush it to disk and
// rename it over the target.
//
//   store_floor SOURCE TARGET
//
// SOURCE is only read; the new file is TARGET, replaced through a temporary
// file beside it. Prints one line: the bytes written, the wall time of the
// work and the peak memory of the process.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// About one entry of a catalogue as the writer lays it out.
constexpr std::string_view kNewEntry =
    ",\n \"floor-entry\": {\n  \"Type\": \"Scanner\",\n  \"Data\": \"| "
    "Scanner/XSS | [floor-entry](https://github.com/owner/floor-entry) | A "
    "tool that stands for the entry stored | "
    "![](https://img.shields.io/github/stars/owner/floor-entry) | "
    "![](https://img.shields.io/github/languages/top/owner/floor-entry) "
    "|\",\n  \"Method\": \"XSS\"\n }";

int Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "store_floor: %s %s: %s\n", what, path.c_str(),
               std::strerror(errno));
  return 1;
}

bool ReadWhole(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteWhole(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Counts the quotation marks and braces: a pass that reads every byte and
// that the compiler turns into vector code, as cheap as a scan gets.
size_t CountMarks(const char* p, size_t size) {
  size_t marks = 0;
  for (size_t i = 0; i < size; ++i) {
    char c = p[i];
    marks += static_cast<size_t>(c == '"') + static_cast<size_t>(c == '{') +
             static_cast<size_t>(c == '}');
  }
  return marks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: store_floor SOURCE TARGET\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::string source = argv[1];
  std::string target = argv[2];

  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open", source);
  struct stat st;
  if (::fstat(in, &st) != 0) return Fail("stat", source);
  auto size = static_cast<size_t>(st.st_size);
  // Left uninitialised: the read is the first to touch each page.
  std::unique_ptr<char[]> buffer(new char[size + 1]);
  if (!ReadWhole(in, buffer.get(), size)) return Fail("read", source);
  ::close(in);

  size_t marks = CountMarks(buffer.get(), size);

  std::string temporary = target + ".tmp";
  int out =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return Fail("open", temporary);
  if (!WriteWhole(out, buffer.get(), size) ||
      !WriteWhole(out, kNewEntry.data(), kNewEntry.size())) {
    return Fail("write", temporary);
  }
  if (::fsync(out) != 0) return Fail("fsync", temporary);
  if (::close(out) != 0) return Fail("close", temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return Fail("rename", target);
  }

  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("floor: %zu bytes written, %zu marks, %.4f s, peak RSS %ld KiB\n",
              size + kNewEntry.size(), marks, seconds, usage.ru_maxrss);
  return 0;
}

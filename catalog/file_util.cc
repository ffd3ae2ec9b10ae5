#include "catalog/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace catalog {

std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) {
    text[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

std::string FileErrorText(std::string_view operation, std::string_view path,
                          int error) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += ErrnoText(error);
  return text;
}

int ReadAll(int fd, std::string* content) {
  // The bytes go straight into the string's own memory: going through a
  // buffer of our own would copy a large catalogue once more. The string is
  // grown a chunk at a time, so that the zeroes resize() writes are still in
  // the cache when read() overwrites them.
  constexpr size_t kChunk = 256 << 10;
  size_t used = content->size();
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    off_t offset = ::lseek(fd, 0, SEEK_CUR);
    off_t left = info.st_size - (offset > 0 ? offset : 0);
    // One byte more than the file holds, so that the read that meets the
    // end needs no room of its own.
    if (left > 0) content->reserve(used + static_cast<size_t>(left) + 1);
  }
  for (;;) {
    size_t room = content->capacity() - used;
    if (room == 0) room = kChunk;  // full: resize() grows the string
    size_t chunk = room < kChunk ? room : kChunk;
    content->resize(used + chunk);
    ssize_t n = ::read(fd, content->data() + used, chunk);
    if (n > 0) {
      used += static_cast<size_t>(n);
      continue;
    }
    int error = n == 0 ? 0 : errno;
    if (error == EINTR) continue;
    content->resize(used);
    return error;
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  size_t end = path.find_last_not_of('/', slash);
  if (end == std::string::npos) return "/";
  return path.substr(0, end + 1);
}

int ResolveLinks(const std::string& path, std::string* resolved) {
  std::string current = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // a missing final name is created
      return errno;
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::vector<char> target(static_cast<size_t>(st.st_size) + 256);
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    std::string next(target.data(), static_cast<size_t>(n));
    if (links == 40) return ELOOP;
    if (!next.empty() && next[0] != '/') {
      next = DirectoryOf(current) + "/" + next;
    }
    current = std::move(next);
  }
  *resolved = std::move(current);
  return 0;
}

namespace {

// The creation mask, read without leaving it changed.
mode_t CurrentUmask() {
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Writes the pieces in order, as few system calls as the system takes them
// in: a document of many rows is written from where its rows stand.
int WriteFully(int fd, std::span<const std::string_view> pieces) {
  constexpr size_t kMaxPieces = 1024;  // IOV_MAX on Linux
  iovec batch[kMaxPieces];
  size_t next = 0;    // the first piece not yet written whole
  size_t offset = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    size_t count = 0;
    for (size_t i = next; i < pieces.size() && count < kMaxPieces; ++i) {
      size_t skip = i == next ? offset : 0;
      if (pieces[i].size() == skip) continue;
      batch[count++] = {const_cast<char*>(pieces[i].data()) + skip,
                        pieces[i].size() - skip};
    }
    if (count == 0) break;
    ssize_t n = ::writev(fd, batch, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Step over what was written, whole pieces and part of one.
    auto written = static_cast<size_t>(n);
    while (next < pieces.size() && written >= pieces[next].size() - offset) {
      written -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += written;
  }
  return 0;
}

// Flushes the directory entry of a rename; a failure loses no data already
// renamed, so it is not reported.
void SyncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int ReplaceFileError(const std::string& path,
                     std::span<const std::string_view> pieces,
                     ReplaceStep* step) {
  *step = ReplaceStep::kOpen;
  std::string real;
  if (int error = ResolveLinks(path, &real)) return error;

  struct stat st;
  bool exists = ::stat(real.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  mode_t mode = 0644 & ~CurrentUmask();
  if (exists) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // The rename needs only the directory's permission; a file that the user
    // may not write must stay unwritten all the same.
    if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) {
      return errno;
    }
    mode = st.st_mode & 07777;
  }

  std::string directory = DirectoryOf(real);
  size_t slash = real.find_last_of('/');
  std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  std::string temp = directory + "/." + base + ".tmp.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;

  *step = ReplaceStep::kWrite;
  int error = 0;
  if (::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && exists &&
      (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Only a privileged user can keep another owner; others keep their own.
    (void)::fchown(fd, st.st_uid, st.st_gid);
  }
  if (error == 0) error = WriteFully(fd, pieces);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), real.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  SyncDirectory(directory);
  *step = ReplaceStep::kNone;
  return 0;
}

int ReplaceFileError(const std::string& path, std::string_view contents,
                     ReplaceStep* step) {
  return ReplaceFileError(path, std::span(&contents, 1), step);
}

Status ReplaceFile(const std::string& path,
                   std::span<const std::string_view> pieces) {
  ReplaceStep step;
  int error = ReplaceFileError(path, pieces, &step);
  if (error == 0) return Status::Ok();
  return Status::Error(FileErrorText(
      step == ReplaceStep::kOpen ? "open" : "write", path, error));
}

Status ReplaceFile(const std::string& path, std::string_view contents) {
  return ReplaceFile(path, std::span(&contents, 1));
}

}  // namespace catalog

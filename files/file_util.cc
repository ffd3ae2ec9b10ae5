#include "files/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/ascii.h"
#include "files/huge_pages.h"

namespace files {

using base::Status;

Status FileFaultError(FileFault fault) {
  switch (fault) {
    case FileFault::kNotRegularFile:
      return Status::Error("not a regular file", fault);
    case FileFault::kTooLargeForMemory:
      break;
  }
  return Status::Error("too large for memory", fault);
}

std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) {
    text[0] = base::ToLowerAscii(text[0]);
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

std::string FileErrorText(std::string_view operation, std::string_view path,
                          const Status& failure) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += failure.message();
  return text;
}

std::string CannotBeReadText(const Status& failure) {
  return "cannot be read: " + failure.message();
}

Status ErrnoError(int error) {
  return Status::SystemError(ErrnoText(error), error);
}

namespace {

// Which kinds of file an open for reading lets through.
bool Readable(mode_t mode, OpenKind kind) {
  return S_ISREG(mode) || (kind == OpenKind::kFileOrDirectory && S_ISDIR(mode));
}

// The bytes of the open file `fd` from its offset to its end; -1 for a file
// without a size (a pipe, a terminal).
off_t BytesLeft(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  off_t offset = ::lseek(fd, 0, SEEK_CUR);
  return info.st_size - (offset > 0 ? offset : 0);
}

// Whether the rest of the open file `fd` could be held in memory: false for
// a regular file larger than the physical memory, true for anything else.
bool FitsInMemory(int fd) {
  off_t left = BytesLeft(fd);
  if (left <= 0) return true;
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return true;  // unknown: let reading tell
  return static_cast<uint64_t>(left) / static_cast<uint64_t>(page_size) <
         static_cast<uint64_t>(pages);
}

}  // namespace

Status OpenForReading(const std::string& path, UniqueFd* fd, OpenKind kind) {
  fd->reset();
  // A look before the open keeps a device from being opened at all (an open
  // can have effects of its own there); the fstat after it catches what
  // changed in between.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !Readable(st.st_mode, kind)) {
    return FileFaultError(FileFault::kNotRegularFile);
  }
  UniqueFd opened;
  do {
    opened.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  } while (!opened.valid() && errno == EINTR);
  if (!opened.valid()) return ErrnoError(errno);
  if (::fstat(opened.get(), &st) != 0) return ErrnoError(errno);
  if (!Readable(st.st_mode, kind)) {
    return FileFaultError(FileFault::kNotRegularFile);
  }
  int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return ErrnoError(errno);
  }
  *fd = std::move(opened);
  return Status::Ok();
}

Status ReadAll(int fd, std::string* content) {
  // The bytes go straight into the string's own memory: going through a
  // buffer of our own would copy a large catalogue once more. The string is
  // grown a chunk at a time, so that the zeroes resize() writes are still in
  // the cache when read() overwrites them.
  constexpr size_t kChunk = 256 << 10;
  if (!FitsInMemory(fd)) return FileFaultError(FileFault::kTooLargeForMemory);
  size_t used = content->size();
  try {
    // One byte more than the file holds, so that the read that meets the
    // end needs no room of its own. The file's size makes the string one
    // allocation, which the advice can then cover.
    if (off_t left = BytesLeft(fd); left > 0) {
      content->reserve(used + static_cast<size_t>(left) + 1);
      AdviseHugePages(content->data() + used, content->capacity() - used);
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
      return error == 0 ? Status::Ok() : ErrnoError(error);
    }
  } catch (const std::bad_alloc&) {
    content->resize(used);  // a shrink, which allocates nothing
    return FileFaultError(FileFault::kTooLargeForMemory);
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  size_t end = path.find_last_not_of('/', slash);
  if (end == std::string::npos) return "/";
  return path.substr(0, end + 1);
}

Status ResolveLinks(const std::string& path, std::string* resolved) {
  std::string current = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // a missing final name is created
      return ErrnoError(errno);
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::vector<char> target(static_cast<size_t>(st.st_size) + 256);
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return ErrnoError(errno);
    std::string next(target.data(), static_cast<size_t>(n));
    if (links == 40) return ErrnoError(ELOOP);
    if (!next.empty() && next[0] != '/') {
      next = DirectoryOf(current) + "/" + next;
    }
    current = std::move(next);
  }
  *resolved = std::move(current);
  return Status::Ok();
}

namespace {

// The step of a replacement that failed, for the message's verb.
enum class ReplaceStep { kNone, kOpen, kWrite };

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
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// The last name of `path`.
std::string BaseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of a temporary file of ReplaceFile for the file `base`, all but
// its last six characters.
std::string TemporaryPrefix(const std::string& base) {
  return "." + base + ".tmp.";
}

constexpr size_t kTemporaryLetters = 6;
constexpr char kLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six letters or digits, as mkostemp draws them.
std::string RandomLetters() {
  unsigned char bytes[kTemporaryLetters];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's numbers the clock and the process still differ
    // from one try to the next; a clash only costs another try.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                   static_cast<uint64_t>(::getpid()) << 20 ^
                   static_cast<uint64_t>(now.tv_sec);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  std::string letters;
  for (unsigned char byte : bytes)
    letters += kLetters[byte % (sizeof kLetters - 1)];
  return letters;
}

// What the replaced file keeps: its permission bits and owner.
struct Keep {
  mode_t mode;
  bool exists;
  uid_t uid;
  gid_t gid;
};

// Gives the new file its permission bits and owner, writes the pieces and
// flushes them. Returns 0 or the errno of the failed step.
int FillTemporary(int fd, const Keep& keep, const ContentsWriter& write) {
  if (::fchmod(fd, keep.mode) != 0) return errno;
  if (keep.exists && (keep.uid != ::geteuid() || keep.gid != ::getegid())) {
    // Only a privileged user can keep another owner; others keep their own.
    (void)::fchown(fd, keep.uid, keep.gid);
  }
  if (int error = write([fd](std::span<const std::string_view> pieces) {
        return WriteFully(fd, pieces);
      })) {
    return error;
  }
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Writes the new file without a name, then names it `*temp`: a process
// killed while writing leaves nothing behind, and one killed between the
// link and the rename leaves a name that RemoveLeftoverTemporaries knows.
// Returns 0, or -1 when the system cannot do it this way (no O_TMPFILE on
// this file system, no /proc), or the errno of a failed write.
int WriteUnnamed(const std::string& directory, const std::string& base,
                 const Keep& keep, const ContentsWriter& write,
                 std::string* temp) {
  UniqueFd fd(
      ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd.valid()) return -1;
  int error = FillTemporary(fd.get(), keep, write);
  if (error == 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    error = -1;
    // A clash with a name that exists already only costs another try.
    for (int attempt = 0; attempt < 100 && error == -1; ++attempt) {
      std::string name =
          directory + "/" + TemporaryPrefix(base) + RandomLetters();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        *temp = std::move(name);
        error = 0;
      } else if (errno != EEXIST) {
        break;  // the link is not possible here: -1
      }
    }
  }
  if (Status closed = fd.Close(); !closed.ok() && error == 0) {
    error = closed.error_number();
  }
  if (error != 0 && !temp->empty()) {
    ::unlink(temp->c_str());
    temp->clear();
  }
  return error;
}

// Writes the new file under a temporary name from the start. Returns 0, or
// the errno of the failed step with *step set to it.
int WriteNamed(const std::string& directory, const std::string& base,
               const Keep& keep, const ContentsWriter& write, std::string* temp,
               ReplaceStep* step) {
  std::string name = directory + "/" + TemporaryPrefix(base) + "XXXXXX";
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return errno;
  *step = ReplaceStep::kWrite;
  int error = FillTemporary(fd.get(), keep, write);
  if (Status closed = fd.Close(); !closed.ok() && error == 0) {
    error = closed.error_number();
  }
  if (error != 0) {
    ::unlink(name.c_str());
    return error;
  }
  *temp = std::move(name);
  return 0;
}

// Whether the file `path` may be replaced, told by the file alone: sets
// `*real` to its final target and, for a file that exists, `*keep` to what
// the new file keeps; returns 0 when that is missing or a regular file that
// this user may write; else the errno that refuses it (EISDIR for a directory,
// EINVAL for any other file that is not a regular file).
int ExamineTarget(const std::string& path, std::string* real, Keep* keep) {
  if (Status resolved = ResolveLinks(path, real); !resolved.ok()) {
    return resolved.error_number();
  }
  struct stat st;
  bool exists = ::stat(real->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // The rename needs only the directory's permission; a file that the user
    // may not write must stay unwritten all the same.
    if (::faccessat(AT_FDCWD, real->c_str(), W_OK, AT_EACCESS) != 0) {
      return errno;
    }
    *keep = Keep{st.st_mode & 07777, true, st.st_uid, st.st_gid};
  }
  return 0;
}

// ReplaceFile with the failure as data: returns 0, or the errno of the failed
// step and sets `*step` to it.
int ReplaceFileErrno(const std::string& path, const ContentsWriter& write,
                     ReplaceStep* step) {
  *step = ReplaceStep::kOpen;
  std::string real;
  Keep keep{0644 & ~CurrentUmask(), false, 0, 0};
  if (int error = ExamineTarget(path, &real, &keep)) return error;

  std::string directory = DirectoryOf(real);
  std::string base = BaseOf(real);
  std::string temp;
  int error = WriteUnnamed(directory, base, keep, write, &temp);
  if (error == -1) {
    // Where no unnamed file can be made (a directory that the user may not
    // write among the reasons), the named one tells why in the usual words.
    error = WriteNamed(directory, base, keep, write, &temp, step);
    if (error != 0) return error;
  }
  *step = ReplaceStep::kWrite;
  if (error != 0) return error;
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  SyncDirectory(directory);
  *step = ReplaceStep::kNone;
  return 0;
}

}  // namespace

Status ReplaceFile(const std::string& path, const std::string& target,
                   const ContentsWriter& write) {
  ReplaceStep step;
  int error = ReplaceFileErrno(target, write, &step);
  if (error == 0) return Status::Ok();
  return Status::SystemError(
      FileErrorText(step == ReplaceStep::kOpen ? "open" : "write", path, error),
      error);
}

Status ReplaceFile(const std::string& path, const std::string& target,
                   std::span<const std::string_view> pieces) {
  return ReplaceFile(path, target,
                     [pieces](const PieceSink& sink) { return sink(pieces); });
}

Status CheckReplaceable(const std::string& path) {
  std::string real;
  Keep keep{};
  int error = ExamineTarget(path, &real, &keep);
  if (error == 0 && ::faccessat(AT_FDCWD, DirectoryOf(real).c_str(),
                                W_OK | X_OK, AT_EACCESS) != 0) {
    error = errno;
  }
  if (error == 0) return Status::Ok();
  return Status::SystemError(FileErrorText("write", path, error), error);
}

Status ReplaceFile(const std::string& path,
                   std::span<const std::string_view> pieces) {
  return ReplaceFile(path, path, pieces);
}

Status ReplaceFile(const std::string& path, std::string_view contents) {
  return ReplaceFile(path, std::span(&contents, 1));
}

int RemoveLeftoverTemporaries(const std::string& target) {
  std::string prefix = TemporaryPrefix(BaseOf(target));
  UniqueFd dir_fd(
      ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return 0;
  DIR* dir = ::fdopendir(dir_fd.get());
  if (dir == nullptr) return 0;
  dir_fd.release();  // the stream owns it now
  // The names first, the removals after: a directory changed while it is
  // read may list a name twice or not at all.
  std::vector<std::string> leftovers;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + kTemporaryLetters &&
        name.substr(0, prefix.size()) == prefix &&
        std::all_of(name.begin() + prefix.size(), name.end(),
                    base::IsAsciiAlphanumeric)) {
      leftovers.emplace_back(name);
    }
  }
  int removed = 0;
  for (const std::string& name : leftovers) {
    struct stat st;
    // A link or a directory of that name is not ours.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

}  // namespace files

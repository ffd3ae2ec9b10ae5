#include "catalog/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/directory_lock.h"
#include "catalog/file_util.h"
#include "catalog/store_text.h"

namespace catalog {
namespace {

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// "<operation> <path>: <reason>", or "<path>: <reason>" for the faults of
// the file itself that no system call reports.
std::string ReadErrorText(std::string_view operation, const std::string& path,
                          int error) {
  if (error == kNotRegularFile || error == kTooLargeForMemory) {
    return path + ": " + ErrnoText(error);
  }
  return FileErrorText(operation, path, error);
}

Status TooLarge(const std::string& path) {
  return Status::Error(ReadErrorText("read", path, kTooLargeForMemory));
}

// Reads the open catalogue file `fd` and checks it, building no catalogue.
Status CheckContent(int fd, const std::string& path) {
  std::string content;
  if (int error = ReadAll(fd, &content)) {
    return Status::Error(ReadErrorText("read", path, error));
  }
  switch (CheckCatalogue(content)) {
    case CatalogueProblem::kNone:
    case CatalogueProblem::kBlank:
      return Status::Ok();
    case CatalogueProblem::kInvalid:
    case CatalogueProblem::kTooDeep:
    case CatalogueProblem::kNotObject:
      break;
  }
  return Status::Error(NoCatalogueMessage(path, content));
}

// Whether `path` could be replaced: the file itself (if it exists) and the
// directory that would hold the temporary file must be writable.
Status CheckWritable(const std::string& path) {
  std::string real;
  int error = ResolveLinks(path, &real);
  struct stat st;
  if (error == 0 && ::stat(real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
      error = EINVAL;
    } else if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) {
      error = errno;
    }
  } else if (error == 0 && errno != ENOENT) {
    error = errno;
  }
  if (error == 0 && ::faccessat(AT_FDCWD, DirectoryOf(real).c_str(),
                                W_OK | X_OK, AT_EACCESS) != 0) {
    error = errno;
  }
  if (error != 0) return Status::Error(FileErrorText("write", path, error));
  return Status::Ok();
}

}  // namespace

Status checkStorable(const std::string& path) {
  int error = 0;
  int fd = OpenForReading(path, &error);
  if (fd < 0) {
    if (error != ENOENT) {
      return Status::Error(ReadErrorText("open", path, error));
    }
  } else {
    FileCloser closer(fd);
    try {
      Status read = CheckContent(fd, path);
      if (!read.ok()) return read;
    } catch (const std::bad_alloc&) {
      return TooLarge(path);
    }
  }
  if (Status writable = CheckWritable(path); !writable.ok()) return writable;
  return DirectoryLock::CheckLockable(path);
}

Status writeJSON(const std::string& category, const std::string& name,
                 const std::string& method, const std::string& data,
                 std::ostream& out, const std::string& path) {
  DirectoryLock lock;
  if (Status locked = lock.Lock(path); !locked.ok()) return locked;
  // No other store is under way here now, so any temporary file of ours is
  // what a killed run left.
  RemoveLeftoverTemporaries(lock.target());

  int error = 0;
  int fd = OpenForReading(lock.target(), &error);
  if (fd < 0) {
    out << FileErrorText("open", path, error) << "\n";
    // A missing file starts an empty catalogue; any other failure would lose
    // the entries that the file may hold.
    if (error != ENOENT) {
      return Status::Error(ReadErrorText("open", path, error));
    }
  } else {
    out << "Successfully Opened " << path << "\n";
  }
  FileCloser closer(fd);  // closed after the write

  std::string content;
  StoredText stored;
  std::vector<std::string_view> pieces;
  try {
    if (fd >= 0) {
      if (int error = ReadAll(fd, &content)) {
        return Status::Error(ReadErrorText("read", path, error));
      }
    }
    Tools tools{category, data, method};
    // A text that a store wrote is copied but for what changes; any other
    // is decoded whole.
    if (!StoreByCopying(content, name, tools, &stored)) {
      CatalogueProblem problem =
          StoreByDecoding(&content, name, tools, &stored);
      if (problem != CatalogueProblem::kNone &&
          problem != CatalogueProblem::kBlank) {
        return Status::Error(NoCatalogueMessage(path, content));
      }
    }
    pieces = stored.Pieces(content);
  } catch (const std::bad_alloc&) {
    return TooLarge(path);
  }

  Status written = ReplaceFile(path, lock.target(), pieces);
  if (!written.ok()) {
    // Whichever step failed, the catalogue's message says "write".
    return Status::Error(FileErrorText("write", path, written.code()));
  }
  return Status::Ok();
}

}  // namespace catalog

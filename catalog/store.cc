#include "catalog/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "catalog/catalogue.h"
#include "catalog/directory_lock.h"
#include "catalog/file_util.h"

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

// Decodes the content of `path`; a blank content is an empty catalogue.
Status DecodeContent(const std::string& path, std::string_view content,
                     JsonObject* catalogue) {
  CatalogueProblem problem;
  std::optional<JsonObject> decoded = decodeCatalogue(content, &problem);
  switch (problem) {
    case CatalogueProblem::kNone:
      *catalogue = std::move(*decoded);
      return Status::Ok();
    case CatalogueProblem::kBlank:
      catalogue->clear();
      return Status::Ok();
    case CatalogueProblem::kInvalid:
    case CatalogueProblem::kTooDeep:
    case CatalogueProblem::kNotObject:
      break;
  }
  return Status::Error(NoCatalogueMessage(path, content));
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

// Reads and decodes the open catalogue file `fd`.
Status ReadCatalogue(int fd, const std::string& path, JsonObject* catalogue) {
  std::string content;
  if (int error = ReadAll(fd, &content)) {
    return Status::Error(ReadErrorText("read", path, error));
  }
  return DecodeContent(path, content, catalogue);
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

  std::string text;
  try {
    JsonObject catalogue;
    if (fd >= 0) {
      Status read = ReadCatalogue(fd, path, &catalogue);
      if (!read.ok()) return read;
    }
    CatalogueTable table = ToCatalogueTable(std::move(catalogue));
    SetEntry(&table, name, Tools{category, data, method});
    text = encodeCatalogue(table);
  } catch (const std::bad_alloc&) {
    return TooLarge(path);
  }

  std::string_view piece = text;
  Status written = ReplaceFile(path, lock.target(), std::span(&piece, 1));
  if (!written.ok()) {
    // Whichever step failed, the catalogue's message says "write".
    return Status::Error(FileErrorText("write", path, written.code()));
  }
  return Status::Ok();
}

}  // namespace catalog

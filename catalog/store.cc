#include "catalog/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "catalog/catalogue.h"
#include "catalog/file_util.h"

namespace catalog {
namespace {

// An exclusive lock on a directory, held while the object lives. Concurrent
// stores into one directory take turns from their read to their rename; a
// directory that cannot be opened is simply not locked.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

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
      return Status::Error(path + ": not valid JSON");
    case CatalogueProblem::kTooDeep:
      return Status::Error(path + ": nested deeper than " +
                           std::to_string(kMaxCatalogueDepth) + " levels");
    case CatalogueProblem::kNotObject:
      break;
  }
  return Status::Error(path + ": the top level is not an object");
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      return Status::Error(FileErrorText("open", path, errno));
  } else {
    FileCloser closer(fd);
    std::string content;
    if (int error = ReadAll(fd, &content)) {
      return Status::Error(FileErrorText("read", path, error));
    }
    JsonObject catalogue;
    Status decoded = DecodeContent(path, content, &catalogue);
    if (!decoded.ok()) return decoded;
  }
  return CheckWritable(path);
}

Status writeJSON(const std::string& category, const std::string& name,
                 const std::string& method, const std::string& data,
                 std::ostream& out, const std::string& path) {
  DirectoryLock lock(DirectoryOf(path));

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    out << FileErrorText("open", path, error) << "\n";
    // A missing file starts an empty catalogue; any other failure would lose
    // the entries that the file may hold.
    if (error != ENOENT)
      return Status::Error(FileErrorText("open", path, error));
  } else {
    out << "Successfully Opened " << path << "\n";
  }
  FileCloser closer(fd);  // closed after the write

  JsonObject catalogue;
  if (fd >= 0) {
    std::string content;
    if (int error = ReadAll(fd, &content)) {
      return Status::Error(FileErrorText("read", path, error));
    }
    Status decoded = DecodeContent(path, content, &catalogue);
    if (!decoded.ok()) return decoded;
  }

  CatalogueTable table = ToCatalogueTable(std::move(catalogue));
  SetEntry(&table, name, Tools{category, data, method});
  std::string text = encodeCatalogue(table);
  table.clear();

  ReplaceStep step;
  if (int error = ReplaceFileError(path, text, &step)) {
    return Status::Error(FileErrorText("write", path, error));
  }
  return Status::Ok();
}

}  // namespace catalog

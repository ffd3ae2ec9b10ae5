#include "tabulate/open_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "catalog/file_util.h"
#include "tabulate/huge_pages.h"

namespace tabulate {

int OpenFiles::OpenForReading(const std::string& path,
                              const std::string& success_line,
                              std::ostream& out, int* error,
                              catalog::OpenKind kind) {
  int open_error = 0;
  int fd = catalog::OpenForReading(path, &open_error, kind);
  if (fd < 0) {
    out << catalog::FileErrorText("open", path, open_error) << '\n';
    if (error != nullptr) *error = open_error;
    return -1;
  }
  fds_.push_back(fd);
  if (!success_line.empty()) out << success_line << '\n';
  if (error != nullptr) *error = 0;
  return fd;
}

void OpenFiles::CloseAll() {
  while (!fds_.empty()) {
    ::close(fds_.back());
    fds_.pop_back();
  }
}

int ReadWhole(int fd, std::string* content) {
  content->clear();
  if (fd < 0) return 0;
  if (!catalog::FitsInMemory(fd)) return catalog::kTooLargeForMemory;
  // The file's size makes the string one allocation, which the advice can
  // then cover.
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    try {
      content->reserve(static_cast<std::size_t>(info.st_size) + 1);
    } catch (const std::bad_alloc&) {
      return catalog::kTooLargeForMemory;
    }
    AdviseHugePages(content->data(), content->capacity());
  }
  return catalog::ReadAll(fd, content);
}

}  // namespace tabulate

#include "tabulate/open_files.h"

#include <unistd.h>

#include "catalog/file_util.h"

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
  return catalog::ReadAll(fd, content);
}

}  // namespace tabulate

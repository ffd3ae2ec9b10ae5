#include "tabulate/open_files.h"

#include <utility>

namespace tabulate {

base::Status OpenFiles::OpenForReading(const std::string& path,
                                       const std::string& success_line,
                                       std::ostream& out, int* fd,
                                       files::OpenKind kind) {
  files::UniqueFd opened_fd;
  base::Status opened = files::OpenForReading(path, &opened_fd, kind);
  if (!opened.ok()) {
    out << files::FileErrorText("open", path, opened) << '\n';
    return opened;
  }
  *fd = opened_fd.get();
  fds_.push_back(std::move(opened_fd));
  if (!success_line.empty()) out << success_line << '\n';
  return opened;
}

void OpenFiles::CloseAll() {
  while (!fds_.empty()) fds_.pop_back();
}

}  // namespace tabulate

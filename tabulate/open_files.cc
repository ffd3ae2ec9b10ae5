#include "tabulate/open_files.h"

#include <utility>

namespace tabulate {

int OpenFiles::OpenForReading(const std::string& path,
                              const std::string& success_line,
                              std::ostream& out, base::Status* failure,
                              files::OpenKind kind) {
  files::UniqueFd fd;
  base::Status opened = files::OpenForReading(path, &fd, kind);
  if (failure != nullptr) *failure = opened;
  if (!opened.ok()) {
    out << files::FileErrorText("open", path, opened) << '\n';
    return -1;
  }
  fds_.push_back(std::move(fd));
  if (!success_line.empty()) out << success_line << '\n';
  return fds_.back().get();
}

void OpenFiles::CloseAll() {
  while (!fds_.empty()) fds_.pop_back();
}

}  // namespace tabulate

#ifndef TABULATE_OPEN_FILES_H_
#define TABULATE_OPEN_FILES_H_

#include <ostream>
#include <string>
#include <vector>

#include "base/status.h"
#include "files/file_util.h"
#include "files/unique_fd.h"

namespace tabulate {

// The files of a run, each kept open from its open until the end of the
// run and then closed together, in the reverse order of opening.
class OpenFiles {
 public:
  OpenFiles() = default;
  ~OpenFiles() { CloseAll(); }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  // Opens `path` for reading, without waiting (files::OpenForReading), and
  // reports it on `out` as one line: "open <path>: <reason>" when the open
  // fails, else `success_line` if it is not empty. A FIFO, a device or a
  // socket fails as "open <path>: not a regular file", and so does a
  // directory when `kind` is files::OpenKind::kRegularFile. Returns the
  // failure of files::OpenForReading (ok after an open); after an open,
  // *fd is the descriptor, kept until CloseAll().
  base::Status OpenForReading(
      const std::string& path, const std::string& success_line,
      std::ostream& out, int* fd,
      files::OpenKind kind = files::OpenKind::kFileOrDirectory);

  // Closes every open file, the last opened first. Errors from closing are
  // ignored. Safe to call more than once.
  void CloseAll();

 private:
  std::vector<files::UniqueFd> fds_;
};

}  // namespace tabulate

#endif  // TABULATE_OPEN_FILES_H_

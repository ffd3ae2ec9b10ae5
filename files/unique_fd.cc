/*
 * Closes an owned descriptor so that the error of the close reaches the caller.
 */
#include "files/unique_fd.h"

#include <cerrno>

#include "files/file_util.h"

namespace files {

base::Status UniqueFd::Close() {
  if (fd_ < 0) return base::Status::Ok();
  // The owner is emptied before the close, so its destructor does not close the same number again
  // after a failure.
  if (::close(release()) != 0) return ErrnoError(errno);
  return base::Status::Ok();
}

}  // namespace files

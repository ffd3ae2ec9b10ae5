#ifndef FILES_FILE_UTIL_H_
#define FILES_FILE_UTIL_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "files/unique_fd.h"

namespace files {

// The functions below that read (OpenForReading, ReadAll, ResolveLinks) fail
// with a Status whose message is the reason alone, in the words the programs
// print ("no such file or directory", "not a regular file"), for the caller
// to place in its own line (FileErrorText). A failed system call gives its
// errno as error_number(); a fault that no errno names gives a FileFault as
// its code. Those that are given the name to show (ReplaceFile,
// CheckReplaceable) word the whole line.

// The faults of a file that no errno names.
enum class FileFault {
  kNotRegularFile,     // a FIFO, a device, a socket
  kTooLargeForMemory,  // larger than the memory
};

// The system's reason for `error` (an errno value) in lower case, as the
// programs print it: "no such file or directory", "permission denied".
std::string ErrnoText(int error);

// The failures that the reading functions below give: for the errno
// `error`, ErrnoText(error) as a SystemError; for `fault`, "not a regular
// file" or "too large for memory" with `fault` as its code.
base::Status ErrnoError(int error);
base::Status FileFaultError(FileFault fault);

// "<operation> <path>: <reason>", the form of every file error line:
// FileErrorText("open", "type.lst", ENOENT) is
// "open type.lst: no such file or directory".
std::string FileErrorText(std::string_view operation, std::string_view path,
                          int error);
// The same with the reason that `failure` gives, one of the reading
// functions' below.
std::string FileErrorText(std::string_view operation, std::string_view path,
                          const base::Status& failure);

// What keeps a file that was found from being read, for the failure of one
// of the reading functions below: "cannot be read: <its reason>".
std::string CannotBeReadText(const base::Status& failure);

// What OpenForReading accepts besides a regular file.
enum class OpenKind {
  kFileOrDirectory,  // a directory opens; reading it fails with EISDIR
  kRegularFile,      // a directory is refused as FileFault::kNotRegularFile
};

// Opens `path` for reading without ever waiting in the open (a FIFO without
// a writer, a device): returns ok with the descriptor in `*fd`, close-on-exec
// and in blocking mode, or the errno of the failed open, or
// FileFault::kNotRegularFile when `path` names something that `kind` does
// not accept, which is then not read; `*fd` holds no descriptor then.
base::Status OpenForReading(const std::string& path, UniqueFd* fd,
                            OpenKind kind = OpenKind::kFileOrDirectory);

// Reads the rest of the open file `fd` and appends it to `*content`. Fails
// with the errno of a failed read, or FileFault::kTooLargeForMemory when the
// file is larger than the physical memory (nothing is read then) or memory
// runs out while reading; the bytes read before a failure stay in *content.
// A large file's buffer is backed by huge pages where the system offers them
// (AdviseHugePages).
base::Status ReadAll(int fd, std::string* content);

// Replaces the contents of the file `path` with `contents`, whole or not at
// all: writes a temporary file in the same directory as the real file (the
// final target when `path` is a symbolic link, which stays a link), flushes
// it to disk and renames it over the real file. An existing file keeps its
// permission bits; a new one gets 0644 less the creation mask. The temporary
// file has no name while it is written (O_TMPFILE) and gets the name
// ".<base>.tmp.XXXXXX" only when whole, just before the rename; where the
// file system or /proc does not allow that, it is made under that name from
// the start. No temporary file is left behind on any path that returns; one
// that a killed process left is removed by RemoveLeftoverTemporaries. Fails
// with "open <path>: <reason>" when
// the file may not be written (an existing file that this user may not write
// is refused even when its directory would allow the rename; a directory or
// another file that is not a regular file is refused too) or the temporary
// file cannot be made, and with "write <path>: <reason>" when writing,
// flushing or renaming fails; the old file is then unchanged. A failure is a
// SystemError, its error_number() the errno of the failed step.
base::Status ReplaceFile(const std::string& path, std::string_view contents);

// ReplaceFile with the contents given as pieces, written one after another
// with nothing between them.
base::Status ReplaceFile(const std::string& path,
                         std::span<const std::string_view> pieces);

// Tells whether ReplaceFile(path) could replace the file, without writing:
// ok when its final target (symbolic links followed) is missing or a
// regular file that this user may write, in a directory that this user may
// write and search. Otherwise fails with "write <path>: <reason>" and the
// errno, as a SystemError: a directory is EISDIR, any other file that is not
// a regular file EINVAL.
base::Status CheckReplaceable(const std::string& path);

// ReplaceFile of `path` whose links were already followed to `target` (as
// DirectoryLock::target() gives them), so that the file replaced is the one
// in the directory that the caller locked; the messages name `path`.
base::Status ReplaceFile(const std::string& path, const std::string& target,
                         std::span<const std::string_view> pieces);

// Writes pieces of a file's new contents after those given before: returns
// 0, or the errno of the failed write.
using PieceSink = std::function<int(std::span<const std::string_view> pieces)>;
// Gives a file's whole new contents to `sink`, in order, in as many calls as
// it likes: returns 0, or an errno (the sink's or its own) that ends the
// replacement. May be called more than once, each time from the start.
using ContentsWriter = std::function<int(const PieceSink& sink)>;

// ReplaceFile of `path` whose links were already followed to `target`, with
// the contents that `write` gives, so that they need never be held whole; a
// failure of `write` fails with "write <path>: <reason>" (its errno) and
// leaves the old file unchanged.
base::Status ReplaceFile(const std::string& path, const std::string& target,
                         const ContentsWriter& write);

// Removes what killed runs of ReplaceFile left beside `target` (a path whose
// links are followed already): the regular files named ".<base>.tmp.XXXXXX",
// six letters or digits at the end, in the directory of `target`. Safe only
// while no other replacement of `target` is under way, that is while the
// caller holds the DirectoryLock of `target`. Returns how many it removed;
// a name that cannot be listed or removed is left, silently.
int RemoveLeftoverTemporaries(const std::string& target);

// The path that `path` names after following symbolic links (up to 40), the
// final one possibly missing. Fails with the errno of a failed look-up
// (ELOOP for too many links).
base::Status ResolveLinks(const std::string& path, std::string* resolved);

// The directory part of `path`: "." for a bare name, "/" for "/name".
std::string DirectoryOf(const std::string& path);

}  // namespace files

#endif  // FILES_FILE_UTIL_H_

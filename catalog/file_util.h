#ifndef CATALOG_FILE_UTIL_H_
#define CATALOG_FILE_UTIL_H_

#include <span>
#include <string>
#include <string_view>

#include "catalog/status.h"

namespace catalog {

// Faults that have no errno value, given where the functions below give an
// errno. Both are negative, so that no errno value is ever mistaken for one.
inline constexpr int kNotRegularFile = -1;     // a FIFO, a device, a socket
inline constexpr int kTooLargeForMemory = -2;  // larger than the memory

// The system's reason for `error` (an errno value) in lower case, as the
// programs print it: "no such file or directory", "permission denied"; "not
// a regular file" for kNotRegularFile and "too large for memory" for
// kTooLargeForMemory.
std::string ErrnoText(int error);

// "<operation> <path>: <reason>", the form of every file error line:
// FileErrorText("open", "type.lst", ENOENT) is
// "open type.lst: no such file or directory".
std::string FileErrorText(std::string_view operation, std::string_view path,
                          int error);

// What OpenForReading accepts besides a regular file.
enum class OpenKind {
  kFileOrDirectory,  // a directory opens; reading it fails with EISDIR
  kRegularFile,      // a directory is refused as kNotRegularFile
};

// Opens `path` for reading without ever waiting in the open (a FIFO without
// a writer, a device): returns the descriptor, close-on-exec and in blocking
// mode, or -1 with `*error` set to the errno of the failed open, or to
// kNotRegularFile when `path` names something that `kind` does not accept,
// which is then not read.
int OpenForReading(const std::string& path, int* error,
                   OpenKind kind = OpenKind::kFileOrDirectory);

// Whether the rest of the open file `fd` could be held in memory: false for
// a regular file larger than the physical memory, true for anything else.
bool FitsInMemory(int fd);

// Reads the whole of the open file `fd` into `*content`. Returns 0, the
// errno of a failed read, or kTooLargeForMemory when the file does not fit
// in memory (FitsInMemory; nothing is read) or memory runs out while
// reading; the bytes read before a failure stay in *content. The room for
// a regular file is taken at once and advised for huge pages
// (AdviseHugePages).
int ReadAll(int fd, std::string* content);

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
// flushing or renaming fails; the old file is then unchanged. The code of a
// failure is the errno of the failed step.
Status ReplaceFile(const std::string& path, std::string_view contents);

// ReplaceFile with the contents given as pieces, written one after another
// with nothing between them.
Status ReplaceFile(const std::string& path,
                   std::span<const std::string_view> pieces);

// ReplaceFile of `path` whose links were already followed to `target` (as
// DirectoryLock::target() gives them), so that the file replaced is the one
// in the directory that the caller locked; the messages name `path`.
Status ReplaceFile(const std::string& path, const std::string& target,
                   std::span<const std::string_view> pieces);

// Removes what killed runs of ReplaceFile left beside `target` (a path whose
// links are followed already): the regular files named ".<base>.tmp.XXXXXX",
// six letters or digits at the end, in the directory of `target`. Safe only
// while no other replacement of `target` is under way, that is while the
// caller holds the DirectoryLock of `target`. Returns how many it removed;
// a name that cannot be listed or removed is left, silently.
int RemoveLeftoverTemporaries(const std::string& target);

// The path that `path` names after following symbolic links (up to 40), the
// final one possibly missing. Returns 0, or the errno of a failed look-up
// (ELOOP for too many links).
int ResolveLinks(const std::string& path, std::string* resolved);

// The directory part of `path`: "." for a bare name, "/" for "/name".
std::string DirectoryOf(const std::string& path);

}  // namespace catalog

#endif  // CATALOG_FILE_UTIL_H_

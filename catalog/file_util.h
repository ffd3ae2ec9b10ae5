#ifndef CATALOG_FILE_UTIL_H_
#define CATALOG_FILE_UTIL_H_

#include <span>
#include <string>
#include <string_view>

#include "catalog/status.h"

namespace catalog {

// The system's reason for `error` (an errno value) in lower case, as the
// programs print it: "no such file or directory", "permission denied".
std::string ErrnoText(int error);

// "<operation> <path>: <reason>", the form of every file error line:
// FileErrorText("open", "type.lst", ENOENT) is
// "open type.lst: no such file or directory".
std::string FileErrorText(std::string_view operation, std::string_view path,
                          int error);

// Reads the whole of the open file `fd` into `*content`. Returns 0, or the
// errno of a failed read; the bytes read before a failure stay in *content.
int ReadAll(int fd, std::string* content);

// Replaces the contents of the file `path` with `contents`, whole or not at
// all: writes a temporary file in the same directory as the real file (the
// final target when `path` is a symbolic link, which stays a link), flushes
// it to disk and renames it over the real file. An existing file keeps its
// permission bits; a new one gets 0644 less the creation mask. No temporary
// file is left behind on any path. Fails with "open <path>: <reason>" when
// the file may not be written (an existing file that this user may not write
// is refused even when its directory would allow the rename; a directory or
// another file that is not a regular file is refused too) or the temporary
// file cannot be made, and with "write <path>: <reason>" when writing,
// flushing or renaming fails; the old file is then unchanged.
Status ReplaceFile(const std::string& path, std::string_view contents);

// ReplaceFile with the contents given as pieces, written one after another
// with nothing between them.
Status ReplaceFile(const std::string& path,
                   std::span<const std::string_view> pieces);

// The step of ReplaceFileError that failed.
enum class ReplaceStep { kNone, kOpen, kWrite };

// ReplaceFile with the failure as data: returns 0, or the errno of the failed
// step and sets `*step` to it (kOpen or kWrite, as ReplaceFile words them).
int ReplaceFileError(const std::string& path, std::string_view contents,
                     ReplaceStep* step);
int ReplaceFileError(const std::string& path,
                     std::span<const std::string_view> pieces,
                     ReplaceStep* step);

// The path that `path` names after following symbolic links (up to 40), the
// final one possibly missing. Returns 0, or the errno of a failed look-up
// (ELOOP for too many links).
int ResolveLinks(const std::string& path, std::string* resolved);

// The directory part of `path`: "." for a bare name, "/" for "/name".
std::string DirectoryOf(const std::string& path);

}  // namespace catalog

#endif  // CATALOG_FILE_UTIL_H_

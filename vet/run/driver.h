#ifndef VET_RUN_DRIVER_H_
#define VET_RUN_DRIVER_H_

#include <ostream>
#include <string>
#include <vector>

namespace vet {

// The program's name, which its messages begin with.
inline constexpr char kProgramName[] = "vet";

// One run of vet: `args` is the command line, the program's name first. The
// report goes to `out`, usage and messages to `err`. Reads the list, its
// policy file (with -changed, runs git to read the list at a revision) and,
// with -cache, the cache file, and writes no file but the one of -summary,
// which it appends to, and the cache file, at the end, whole or not at all
// and only over a file of its own (LoadCache); neither is ever a file of the
// list (CheckNotListFile), and no file of the list is read from outside it.
// -repos takes its token from GITHUB_TOKEN, else GH_TOKEN.
//
// Returns the exit status:
//  0  no error found (warnings allowed), help or the version printed;
//  1  at least one error found;
//  2  a bad command line, -repos without a token, a -cache or -summary file
//     that is a file of the list, a list directory that cannot be read, a
//     list larger than the memory ("vet: data.json: too large for memory"),
//     a policy file that cannot be read, holds a fault or (the list's own)
//     leaves the list, a revision of -changed that git cannot read, a
//     -summary file that cannot be opened or written, a network check
//     (-links, -repos) that cannot start, or a token that the API refuses
//     ("vet: the API refused the token in GITHUB_TOKEN: 401 Unauthorized",
//     the variable it came from named), or memory running out anywhere
//     else (told as the list too large, cli::RunMain); the program's main
//     also gives 2 when the report cannot be written.
int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

}  // namespace vet

#endif  // VET_RUN_DRIVER_H_

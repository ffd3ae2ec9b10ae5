#ifndef VET_DRIVER_H_
#define VET_DRIVER_H_

#include <ostream>
#include <string>
#include <vector>

namespace vet {

// One run of vet: `args` is the command line, the program's name first. The
// report goes to `out`, usage and messages to `err`. Reads the list (and,
// with -changed, runs git to read it at a revision) and writes no file but
// the one of -summary, which it appends to.
//
// Returns the exit status:
//  0  no error found (warnings allowed), help or the version printed;
//  1  at least one error found;
//  2  a bad command line, a list directory that cannot be read, a revision
//     of -changed that git cannot read, a -summary file that cannot be
//     opened or written, or a link check (-links) that cannot start (the
//     program's main also gives 2 when the report cannot be written).
int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

}  // namespace vet

#endif  // VET_DRIVER_H_

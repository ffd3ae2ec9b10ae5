#ifndef CLI_RUN_MAIN_H_
#define CLI_RUN_MAIN_H_

#include <functional>
#include <ostream>
#include <string>

#include "cli/messages.h"

namespace cli {

// The exit status of a run that memory ran out for, in every program.
inline constexpr int kExitOutOfMemory = 2;

// Runs `run`, the whole of a program's run past what its main sets up, and
// returns its exit status. Memory that runs out anywhere in it, where no
// library turned that into a failure of its own (a std::bad_alloc that
// reaches here), ends the run instead of std::terminate: the stack unwinds,
// which frees what the run held, `out` is flushed (what it still takes),
// "<file>: too large for memory" is printed through `messages`, and
// kExitOutOfMemory is returned. <file> is `*grows` as it stands then: the
// file whose content the run's memory grows with, which a main sets before
// the run and the run may name more precisely once it knows where it is
// (vet, within the list's directory).
int RunMain(const Messages& messages, std::ostream& out,
            const std::string* grows, const std::function<int()>& run);

}  // namespace cli

#endif  // CLI_RUN_MAIN_H_

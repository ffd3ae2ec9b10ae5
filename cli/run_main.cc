#include "cli/run_main.h"

#include <new>

#include "files/file_util.h"

namespace cli {

int RunMain(const Messages& messages, std::ostream& out,
            const std::string* grows, const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // Past the unwinding, what the run held is free again, so the message
    // can be made.
    out.flush();
    messages.Print(
        *grows + ": " +
        files::FileFaultError(files::FileFault::kTooLargeForMemory).message());
    return kExitOutOfMemory;
  }
}

}  // namespace cli

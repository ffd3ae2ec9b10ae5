/*
 * Flushes the last buffered bytes before asking the buffer for its error, since that write can
 * fail as well.
 */
#include "cli/standard_output.h"

#include "cli/messages.h"
#include "files/file_util.h"

namespace cli {

bool StandardOutput::Finish(std::string_view program, std::ostream& err) {
  out_.flush();
  int error = buffer_.error();
  if (error == 0) return true;
  Messages(program, err)
      .Print(files::FileErrorText("write", "standard output", error));
  return false;
}

}  // namespace cli

#include "cli/standard_output.h"

#include <string>

#include "files/file_util.h"

namespace cli {

bool StandardOutput::Finish(std::string_view program, std::ostream& err) {
  out_.flush();
  int error = buffer_.error();
  if (error == 0) return true;
  std::string line(program);
  line += ": ";
  line += files::FileErrorText("write", "standard output", error);
  line += '\n';
  err << line;
  err.flush();
  return false;
}

}  // namespace cli

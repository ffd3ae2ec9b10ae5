#include "cli/messages.h"

#include <string>

namespace cli {
namespace {

// The line is made whole first and written with one call, so that a
// message never reaches a terminal or a CI log in pieces.
void WriteLine(std::ostream& err, const std::string_view* program,
               std::string_view message) {
  std::string line;
  if (program != nullptr) {
    line += *program;
    line += ": ";
  }
  line += message;
  line += '\n';
  err << line;
  err.flush();
}

}  // namespace

void Messages::Print(std::string_view message) const {
  WriteLine(*err_, &program_, message);
}

void Messages::PrintVerbatim(std::string_view message) const {
  WriteLine(*err_, nullptr, message);
}

}  // namespace cli

#ifndef CLI_STANDARD_OUTPUT_H_
#define CLI_STANDARD_OUTPUT_H_

#include <unistd.h>

#include <ostream>
#include <string_view>

#include "files/fd_output.h"

namespace cli {

// A program's standard output, written through one large buffer
// (files::FdOutputBuffer): the stream that a run prints on, and at the
// end the one report of a failed write. A write that fails ends all further
// output, which the run does not notice; the program tells it once, last:
//
//   cli::StandardOutput output;
//   int status = Run(args, output.stream(), std::cerr);
//   if (!output.Finish("vet", std::cerr)) status = kExitWriteFailed;
class StandardOutput {
 public:
  // `fd` is where the bytes go; the descriptor stays the caller's.
  explicit StandardOutput(int fd = STDOUT_FILENO)
      : buffer_(fd), out_(&buffer_) {}
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  std::ostream& stream() { return out_; }

  // Writes what is buffered. Returns true when every write succeeded; else
  // prints "<program>: write standard output: <reason>" on `err` (and
  // flushes it) and returns false. The exit status is the caller's to
  // choose.
  bool Finish(std::string_view program, std::ostream& err);

 private:
  files::FdOutputBuffer buffer_;
  std::ostream out_;
};

}  // namespace cli

#endif  // CLI_STANDARD_OUTPUT_H_

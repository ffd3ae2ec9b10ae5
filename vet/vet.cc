// vet: checks a list directory (data.json, type.lst, the templates and
// README.md) and reports every problem found; exits 1 when there is one.
//
// The report goes through a catalog::FdOutputBuffer. When standard output
// cannot be written, vet prints "vet: write standard output: <reason>" on
// standard error and exits with status 2, since the report is lost.
#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/fd_output.h"
#include "catalog/file_util.h"
#include "vet/driver.h"

namespace {

constexpr int kExitWriteFailed = 2;

}  // namespace

int main(int argc, char** argv) {
  catalog::FdOutputBuffer output(STDOUT_FILENO);
  std::ostream out(&output);
  int status =
      vet::Run(std::vector<std::string>(argv, argv + argc), out, std::cerr);
  out.flush();
  if (int error = output.error(); error != 0) {
    std::cerr << "vet: "
              << catalog::FileErrorText("write", "standard output", error)
              << "\n";
    status = kExitWriteFailed;
  }
  return status;
}

// vet: checks a list directory (data.json, type.lst, the templates and
// README.md) and reports every problem found; exits 1 when there is one.
//
// The report goes through a cli::StandardOutput. When standard output
// cannot be written, vet prints "vet: write standard output: <reason>" on
// standard error and exits with status 2, since the report is lost.

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/standard_output.h"
#include "vet/run/driver.h"

namespace {

constexpr int kExitWriteFailed = 2;

}  // namespace

int main(int argc, char** argv) {
  cli::StandardOutput output;
  int status = vet::Run(std::vector<std::string>(argv, argv + argc),
                        output.stream(), std::cerr);
  if (!output.Finish(vet::kProgramName, std::cerr)) status = kExitWriteFailed;
  return status;
}

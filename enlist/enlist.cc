// enlist: adds one entry to the catalogue in data.json, asking for what the
// -url value does not tell.
//
// Standard output goes through a cli::StandardOutput, flushed before
// every answer is read. When it cannot be written, the run goes on all the
// same (the entry is still stored) and then prints "enlist: write standard
// output: <reason>" on standard error and exits with status 2; a run that
// ends early for another reason keeps its status and message, and the write
// message follows. A closed pipe ends the program by SIGPIPE as usual.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "catalog/list_files.h"
#include "cli/messages.h"
#include "cli/run_main.h"
#include "cli/standard_output.h"
#include "enlist/dialogue.h"
#include "web/page_fetcher.h"

namespace {

constexpr int kExitWriteFailed = 2;

}  // namespace

int main(int argc, char** argv) {
  // With standard input closed, the next file opened would take its number
  // and be read for the answers: it reads as an empty input instead.
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF) {
    ::open("/dev/null", O_RDONLY);
  }
  base::FdByteSource input(STDIN_FILENO);
  cli::StandardOutput output;
  enlist::DialogueIo io;
  io.input = &input;
  io.out = &output.stream();
  io.err = &std::cerr;
  io.make_fetcher = web::MakeHttpFetcher;
  std::vector<std::string> args(argv, argv + argc);
  // The catalogue is what a run's memory grows with, until the run names
  // another file.
  std::string grows = catalog::kDataJson;
  io.grows = &grows;
  int status = cli::RunMain(cli::Messages(enlist::kProgramName, std::cerr),
                            output.stream(), &grows,
                            [&] { return enlist::RunEnlist(args, io); });
  // Told last and once, after the store: the entry matters more than the
  // dialogue lines that were lost.
  if (!output.Finish(enlist::kProgramName, std::cerr) && status == 0) {
    status = kExitWriteFailed;
  }
  return status;
}

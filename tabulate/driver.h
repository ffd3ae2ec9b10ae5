#ifndef TABULATE_DRIVER_H_
#define TABULATE_DRIVER_H_

#include <ostream>
#include <string>
#include <vector>

namespace tabulate {

// One run of tabulate in the current directory, `args` the command line
// with the program's name first (ReadCommandLine reads the rest). A command
// line that tabulate does not take prints "tabulate: <what is wrong>" and
// the usage text on `err` and opens no file. A request for help (-h,
// -help) prints the usage text on `err`, one for the version (-version)
// "tabulate <version>" on `out`; neither opens a file. Otherwise the run
// reports the opening of type.lst and data.json, prints one line per
// catalogue entry as it joins its group, prints the sorted table, writes
// README.md as template/head.md, the table and template/foot.md, and
// prints the commands that publish it. Progress goes to `out`, our own
// fault messages to `err`. With -q the run writes README.md all the same
// but prints on `out` only the lines that report a failure: a failed open
// of type.lst, data.json or a template, a failed replacement of README.md.
//
// Returns the exit status:
//  0  README.md was written (also for an empty or "{}" data.json, which
//     gives the table header alone, and for templates that cannot be
//     opened), or help or the version was printed;
//  1  data.json does not exist: the run stops after the data.json line
//     with "tabulate: no data.json here: nothing written" on `err`, and
//     writes no README.md, whether or not one exists;
//  1  data.json exists but cannot be read, holds no valid JSON object, or
//     has an entry that is not an object with string Type, Data and Method:
//     the run stops after the data.json line, before any per-entry line,
//     prints the faults on `err` and leaves README.md untouched;
//  1  a template opens but cannot be read whole (a read error, too large
//     for memory): the run stops after the table and the templates' open
//     lines, prints "tabulate: <template>: <fault>" on `err` and leaves
//     README.md untouched;
//  1  README.md could not be replaced: its error line follows the banner
//     and no closing lines are printed;
//  2  the command line was refused.
// type.lst and the templates must be regular files: a directory counts as
// one that cannot be opened. Every file opened is closed at the end, the
// last opened first.
int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

// Runs `args` with standard output in large buffered blocks and std::cerr. When
// standard output cannot be written, the run goes on all the same (README.md
// is written as usual, the output from the failed write on is lost) and then
// prints "tabulate: write standard output: <reason>" on std::cerr and
// returns 2, as enlist and vet do; a run that fails for another reason keeps
// its messages and its status, and the write message follows them. A closed
// pipe ends the program by SIGPIPE as usual, unless the signal is ignored: then
// it is a failed write. Memory that runs out past the decoding of data.json
// (which Run reports as a catalogue that cannot be published) ends the run
// with "tabulate: data.json: too large for memory" and 2 (cli::RunMain).
int Main(const std::vector<std::string>& args);

}  // namespace tabulate

#endif  // TABULATE_DRIVER_H_

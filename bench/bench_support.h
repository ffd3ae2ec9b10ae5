#ifndef BENCH_BENCH_SUPPORT_H_
#define BENCH_BENCH_SUPPORT_H_

// What the benchmarks share: generated catalogues with rows as enlist
// composes them, a list directory to run the programs in, and runs of a
// program in a child process with its wall time and peak memory.

#include <sys/types.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalogue.h"

namespace bench {

// The types of the generated entries, most common first.
inline constexpr const char* kTypes[] = {"Recon",   "Scanner",    "Fuzzer",
                                         "Exploit", "Utility",    "Proxy",
                                         "Crawler", "Fingerprint"};

// What a generated catalogue looks like.
struct CatalogueShape {
  size_t entries = 0;
  // When not 0, the entries are named tool-00000 on and spread round robin
  // over entries / group_size groups (a type of kTypes and a method M0, M1,
  // ...), so that every group grows through the whole list, as in a list
  // built up over time. When 0, names are random words (each ending in its
  // index), and type and method are drawn at random.
  size_t group_size = 0;
  // One row in manual_every is a manual row with its grey badges (0: none).
  int manual_every = 4;
  unsigned seed = 1;
};

// Returns a catalogue of `shape`, sorted by name. The same shape always
// gives the same catalogue.
catalog::CatalogueTable GenerateCatalogue(const CatalogueShape& shape);

// Returns an entry named `name` as enlist composes it, with a row drawn
// from `rng`: a repository row, or one time in `manual_every` (never when
// 0) a manual row, its
// description now and then holding what the writer escapes or keeps as
// UTF-8 (an ampersand, a quotation mark, an accented letter).
catalog::Tools GenerateEntry(std::mt19937& rng, const std::string& name,
                             const std::string& type, const std::string& method,
                             int manual_every = 4);

// As above, the type and method drawn from `rng` too, as a random catalogue
// draws them.
catalog::Tools GenerateEntry(std::mt19937& rng, const std::string& name);

// Writes `table` as dir/data.json, beside a type.lst naming the first
// `types` of kTypes and the templates template/head.md and foot.md, so
// that tabulate and vet can run in `dir`. Returns the size of data.json.
size_t WriteListDirectory(const std::string& dir,
                          const catalog::CatalogueTable& table, size_t types);

// $TMPDIR, else /tmp.
std::string TempRoot();

// The value of the environment variable `variable` when set and not empty,
// else `built`.
const char* ProgramFrom(const char* variable, const char* built);

// What one run of a program took.
struct ChildRun {
  double seconds = 0;
  long peak_kib = 0;
  bool ok = false;  // it ran and exited with status 0
};

// Runs `args` (the program first) in a child, in `dir` unless empty, with
// standard output on /dev/null, and waits for it. The child's peak memory
// includes the peak of this process: run from a process that holds little.
ChildRun RunChild(const std::vector<std::string>& args,
                  const std::string& dir = "");

// A small process that runs programs on request, made while the caller is
// still small, so that the peak memory of the runs is their own however
// much the caller holds by then.
class Launcher {
 public:
  Launcher();  // aborts when the process cannot be made
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // As RunChild({program}, dir), from the small process.
  ChildRun Run(const std::string& program, const std::string& dir);

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// The figures of some runs: median and fastest wall time, highest peak.
struct Figures {
  double median = 0;
  double fastest = 0;
  long peak_kib = 0;
};

// The figures of `runs`, which must not be empty.
Figures Summarise(std::vector<ChildRun> runs);

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H_

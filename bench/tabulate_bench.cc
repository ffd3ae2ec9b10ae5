// Runs the built tabulate on generated catalogues of 2,000 and 50,000
// entries in groups of 20, standard output to /dev/null, and reports the
// wall time and the peak memory of the process against the size of
// data.json.
//
//   tabulate_bench [benchmark flags]
//
// The program run is $TABULATE when set, else the tabulate of this build;
// the catalogues are made in a fresh directory under $TMPDIR (default /tmp).
// The time includes writing README.md, which the program flushes to disk
// before it renames it into place.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "bench/measure_runs.h"
#include "benchmark/benchmark.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kSizes[] = {2000, 50000};
constexpr size_t kGroupSize = 20;

// Where the catalogue of each size stands, and the size of its data.json.
struct Catalogue {
  std::string dir;
  size_t data_size = 0;
};
std::map<int, Catalogue> g_catalogues;

// The benchmark holds the generated catalogues, so its runs start from a
// launcher made before them.
bench::Launcher* g_launcher = nullptr;

const char* Program() {
  return bench::ProgramFrom("TABULATE", TABULATE_BINARY);
}

void MakeCatalogue(const std::string& dir, int entries) {
  if (dir.empty() || !std::filesystem::create_directory(dir)) std::abort();
  bench::CatalogueShape shape;
  shape.entries = static_cast<size_t>(entries);
  shape.group_size = kGroupSize;
  shape.manual_every = 0;
  g_catalogues[entries] = Catalogue{
      dir, bench::WriteListDirectory(dir, bench::GenerateCatalogue(shape), 5)};
}

// state.range(0): the number of entries.
void BM_Tabulate(benchmark::State& state) {
  const Catalogue& catalogue =
      g_catalogues.at(static_cast<int>(state.range(0)));
  bench::Figures figures = bench::MeasureRuns(
      state, "tabulate", catalogue.data_size,
      [&] { return g_launcher->Run(Program(), catalogue.dir); });
  if (figures.peak_kib == 0) return;
  double data_mib =
      static_cast<double>(catalogue.data_size) / (1024.0 * 1024.0);
  state.counters["rss_per_data"] =
      static_cast<double>(figures.peak_kib) / 1024.0 / data_mib;
}
BENCHMARK(BM_Tabulate)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  bench::Launcher launcher;
  g_launcher = &launcher;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  test_support::ScratchDir scratch(bench::TempRoot());
  std::fprintf(stderr, "tabulate: %s\n", Program());
  for (int entries : kSizes) {
    MakeCatalogue(scratch / std::to_string(entries), entries);
    std::fprintf(stderr, "data.json of %d entries: %zu bytes\n", entries,
                 g_catalogues[entries].data_size);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

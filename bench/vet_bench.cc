// Runs the built vet, without -links, on a generated list of 50,000 entries
// in groups of 20 whose README.md tabulate has just written, and reports the
// wall time and peak memory of the process; the same for tabulate on the
// same list, which reads the same files and writes README.md, as the peer;
// and the two in turn, vet then tabulate in each iteration, so that a
// machine whose speed drifts slows both alike, with the ratio of their
// median times, which is to stay at most kTargetRatio.
//
//   vet_bench [benchmark flags]
//
// The programs run are $VET and $TABULATE when set, else those of this
// build; the list is made in a fresh directory under $TMPDIR (default
// /tmp). Every check of vet runs: the list is clean, so vet must exit 0.

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/measure_runs.h"
#include "benchmark/benchmark.h"
#include "tests/support/test_support.h"

namespace {

constexpr size_t kEntries = 50000;
constexpr size_t kGroupSize = 20;

std::string g_dir;
size_t g_data_size = 0;

// vet without -links takes at most this many times tabulate's time.
constexpr double kTargetRatio = 1.5;

void BM_Run(benchmark::State& state, const char* program) {
  bench::MeasureRuns(state, "the program", g_data_size,
                     [&] { return bench::RunChild({program}, g_dir); });
}

// The time is vet's; the counters tell both medians and their ratio.
void BM_VetBesideTabulate(benchmark::State& state, const char* vet,
                          const char* tabulate) {
  std::vector<bench::ChildRun> vet_runs;
  std::vector<bench::ChildRun> tabulate_runs;
  for (auto _ : state) {
    vet_runs.push_back(bench::RunChild({vet}, g_dir));
    tabulate_runs.push_back(bench::RunChild({tabulate}, g_dir));
    if (!vet_runs.back().ok || !tabulate_runs.back().ok) {
      state.SkipWithError("a program did not run to a successful end");
      return;
    }
    state.SetIterationTime(vet_runs.back().seconds);
  }
  double vet_median = bench::Summarise(std::move(vet_runs)).median;
  double tabulate_median = bench::Summarise(std::move(tabulate_runs)).median;
  state.counters["vet_median_ms"] = vet_median * 1000;
  state.counters["tabulate_median_ms"] = tabulate_median * 1000;
  state.counters["ratio"] = vet_median / tabulate_median;
  state.counters["target_ratio"] = kTargetRatio;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* vet = bench::ProgramFrom("VET", VET_BINARY);
  const char* tabulate = bench::ProgramFrom("TABULATE", TABULATE_BINARY);
  test_support::ScratchDir scratch(bench::TempRoot());
  g_dir = scratch.path();
  bench::CatalogueShape shape;
  shape.entries = kEntries;
  shape.group_size = kGroupSize;
  shape.manual_every = 0;
  g_data_size = bench::WriteListDirectory(
      g_dir, bench::GenerateCatalogue(shape), std::size(bench::kTypes));
  // README.md as tabulate writes it, so that vet finds the list clean.
  if (!bench::RunChild({tabulate}, g_dir).ok) {
    std::fprintf(stderr, "vet_bench: %s failed\n", tabulate);
    return 1;
  }
  std::fprintf(stderr, "vet: %s\ntabulate: %s\ndata.json: %zu bytes in %s\n",
               vet, tabulate, g_data_size, g_dir.c_str());
  for (auto [name, program] : {std::pair{"BM_Vet50kEntries", vet},
                               std::pair{"BM_Tabulate50kEntries", tabulate}}) {
    benchmark::RegisterBenchmark(name, BM_Run, program)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
  }
  benchmark::RegisterBenchmark("BM_VetBesideTabulate50kEntries",
                               BM_VetBesideTabulate, vet, tabulate)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

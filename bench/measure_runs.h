#ifndef BENCH_MEASURE_RUNS_H_
#define BENCH_MEASURE_RUNS_H_

// The measured loop of a Google Benchmark whose iterations are runs of a
// program; apart from bench_support so that the programs that do without
// the benchmark library do not load it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "benchmark/benchmark.h"

namespace bench {

// Runs `run` once per iteration of `state` as its manual time, and sets
// the counters fastest_ms, median_ms (the machine is noisy: they say more
// than the mean), peak_rss_MiB and data_json_MiB for a data.json of
// `data_size` bytes. Skips with an error naming `program` when a run fails.
// Returns the figures (all zero when skipped).
inline Figures MeasureRuns(benchmark::State& state, const char* program,
                           size_t data_size,
                           const std::function<ChildRun()>& run) {
  std::vector<ChildRun> runs;
  for (auto _ : state) {
    runs.push_back(run());
    if (!runs.back().ok) {
      std::string message =
          std::string(program) + " did not run to a successful end";
      state.SkipWithError(message.c_str());
      return Figures();
    }
    state.SetIterationTime(runs.back().seconds);
  }
  Figures figures = Summarise(std::move(runs));
  state.counters["fastest_ms"] = figures.fastest * 1000;
  state.counters["median_ms"] = figures.median * 1000;
  state.counters["data_json_MiB"] =
      static_cast<double>(data_size) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] =
      static_cast<double>(figures.peak_kib) / 1024.0;
  return figures;
}

}  // namespace bench

#endif  // BENCH_MEASURE_RUNS_H_

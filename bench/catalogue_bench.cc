// Throughput of the catalogue codec, of the check that builds nothing and of
// the in-place catalogue reader on a generated catalogue of 50,000 entries
// (about 20 MB), and the memory that a decoded catalogue holds relative to
// the size of its text.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalog/catalogue.h"
#include "catalog/catalogue_view.h"
#include "json/json_reader.h"

namespace {

// Bytes held through operator new while counting is on, and their peak, so
// that the memory benchmark can tell what a decoded catalogue holds. The
// usable size of each block is counted (at least what was asked for); with
// counting off, allocation costs no more than malloc, so that the timed
// benchmarks are not slowed.
bool counting = false;
long long live_bytes = 0;
long long peak_bytes = 0;

void* CountedAlloc(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (counting) {
    live_bytes += static_cast<long long>(malloc_usable_size(block));
    peak_bytes = std::max(peak_bytes, live_bytes);
  }
  return block;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  if (counting) live_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

constexpr int kEntries = 50000;

// The text of data.json holding kEntries entries whose rows look like the
// two layouts that the entry tool composes.
std::string GenerateCatalogueText() {
  bench::CatalogueShape shape;
  shape.entries = kEntries;
  shape.manual_every = 3;
  shape.seed = 42;
  return catalog::EncodeCatalogue(bench::GenerateCatalogue(shape));
}

// The generated text, made in a child process: generating leaves the heap
// strewn with small free blocks, which would slow the decoding below far
// more than the fresh heap of a real run does.
const std::string& CatalogueText() {
  static const std::string text = [] {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::string generated = GenerateCatalogueText();
      const char* p = generated.data();
      size_t left = generated.size();
      while (left > 0) {
        ssize_t n = ::write(fds[1], p, left);
        if (n <= 0) ::_exit(1);
        p += n;
        left -= static_cast<size_t>(n);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    result.reserve(24 << 20);
    char buffer[1 << 16];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
      result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::abort();
    }
    return result;
  }();
  return text;
}

// Decoding alone: freeing each result is left out of the time.
void BM_Decode(benchmark::State& state) {
  const std::string& text = CatalogueText();
  for (auto _ : state) {
    auto decoded = catalog::DecodeCatalogue(text);
    if (!decoded || decoded->size() != kEntries) {
      state.SkipWithError("not decoded");
    }
    benchmark::DoNotOptimize(decoded);
    state.PauseTiming();
    decoded.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// Reading in place, each time on a fresh copy of the text; making the copy
// and freeing the result are left out of the time.
void BM_ViewCatalogue(benchmark::State& state) {
  const std::string& text = CatalogueText();
  std::string copy;
  copy.reserve(text.size());
  for (auto _ : state) {
    state.PauseTiming();
    copy.assign(text);
    catalog::InPlaceRecords view;
    state.ResumeTiming();
    if (!catalog::ViewCatalogue(&copy, &view) ||
        view.entries.size() != kEntries) {
      state.SkipWithError("not read");
    }
    benchmark::DoNotOptimize(view);
    state.PauseTiming();
    view = catalog::InPlaceRecords();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ViewCatalogue)->Unit(benchmark::kMillisecond);

// The check that builds nothing.
void BM_CheckJson(benchmark::State& state) {
  const std::string& text = CatalogueText();
  for (auto _ : state) {
    if (json::CheckJson(text, catalog::kMaxCatalogueDepth) !=
        json::JsonError::kNone) {
      state.SkipWithError("not valid");
    }
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckJson)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
  const std::string& text = CatalogueText();
  catalog::CatalogueTable table =
      catalog::ToCatalogueTable(*catalog::DecodeCatalogue(text));
  catalog::SetEntry(&table, "new-entry",
                    catalog::Tools{"Scanner", "| row |", "XSS"});
  size_t size = 0;
  for (auto _ : state) {
    std::string encoded = catalog::EncodeCatalogue(table);
    size = encoded.size();
    benchmark::DoNotOptimize(encoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Bytes held by the decoded catalogue, and the peak during decoding, per byte
// of text (the text itself not counted).
void BM_DecodeMemory(benchmark::State& state) {
  const std::string& text = CatalogueText();
  double held = 0;
  double peak = 0;
  for (auto _ : state) {
    live_bytes = 0;
    peak_bytes = 0;
    counting = true;
    auto decoded = catalog::DecodeCatalogue(text);
    counting = false;
    held = static_cast<double>(live_bytes);
    peak = static_cast<double>(peak_bytes);
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["held_per_text_byte"] =
      held / static_cast<double>(text.size());
  state.counters["peak_per_text_byte"] =
      peak / static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

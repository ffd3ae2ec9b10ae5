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
#include <random>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/catalogue_view.h"
#include "catalog/json_reader.h"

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

std::string Word(std::mt19937& rng, size_t min, size_t max) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
  size_t n = min + rng() % (max - min + 1);
  std::string w;
  for (size_t i = 0; i < n; ++i)
    w.push_back(kLetters[rng() % (sizeof kLetters - 1)]);
  return w;
}

std::string Sentence(std::mt19937& rng, size_t words) {
  std::string s;
  for (size_t i = 0; i < words; ++i) {
    if (i > 0) s.push_back(' ');
    s += Word(rng, 2, 9);
  }
  return s;
}

// The text of data.json holding kEntries entries whose rows look like the
// two layouts that the entry tool composes.
std::string GenerateCatalogueText() {
  {
    std::mt19937 rng(42);
    static const char* const kTypes[] = {"Scanner", "Fuzzer",  "Proxy",
                                         "Recon",   "Exploit", "Forensics"};
    static const char* const kMethods[] = {"XSS", "SQLi", "SSRF",
                                           "WVS", "SSL",  "ETC"};
    catalog::CatalogueTable table;
    for (int i = 0; i < kEntries; ++i) {
      std::string owner = Word(rng, 4, 12);
      std::string name = Word(rng, 4, 14) + "-" + std::to_string(i);
      std::string description = Sentence(rng, 6 + rng() % 8);
      std::string row;
      if (i % 3 == 0) {
        row = "| [" + name + "](https://" + owner + ".example.org/" + name +
              ") | " + description +
              " | "
              "![](https://img.shields.io/static/"
              "v1?label=&message=it's+not+github"
              "&color=555) ![](https://img.shields.io/static/v1?label=&message="
              "it's+not+github&color=555) |";
      } else {
        std::string repo = owner + "/" + name;
        row = "| [" + name + "](https://github.com/" + repo + ") | " +
              description + " | ![](https://img.shields.io/github/stars/" +
              repo +
              "?label=&style=flat) "
              "![](https://img.shields.io/github/languages/top/" +
              repo + "?label=&color=blue) |";
      }
      table.emplace_back(
          name, catalog::Tools{kTypes[rng() % 6], row, kMethods[rng() % 6]});
    }
    // Sorted once: inserting each entry at its place would take quadratic time.
    std::sort(table.begin(), table.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return catalog::encodeCatalogue(table);
  }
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
    auto decoded = catalog::decodeCatalogue(text);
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
    catalog::CatalogueView view;
    state.ResumeTiming();
    if (!catalog::ViewCatalogue(&copy, &view) ||
        view.entries.size() != kEntries) {
      state.SkipWithError("not read");
    }
    benchmark::DoNotOptimize(view);
    state.PauseTiming();
    view = catalog::CatalogueView();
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
    if (catalog::CheckJson(text, catalog::kMaxCatalogueDepth) !=
        catalog::JsonError::kNone) {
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
      catalog::ToCatalogueTable(*catalog::decodeCatalogue(text));
  catalog::SetEntry(&table, "new-entry",
                    catalog::Tools{"Scanner", "| row |", "XSS"});
  size_t size = 0;
  for (auto _ : state) {
    std::string encoded = catalog::encodeCatalogue(table);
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
    auto decoded = catalog::decodeCatalogue(text);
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

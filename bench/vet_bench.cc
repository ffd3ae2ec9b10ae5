// Runs the built vet, without -links, on a generated list of 50,000 entries
// in groups of 20 whose README.md tabulate has just written, and reports the
// wall time and peak memory of the process; the same for tabulate on the
// same list, which reads the same files and writes README.md, as the peer.
//
//   vet_bench [benchmark flags]
//
// The programs run are $VET and $TABULATE when set, else those of this
// build; the list is made in a fresh directory under $TMPDIR (default
// /tmp). Every check of vet runs: the list is clean, so vet must exit 0.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "catalog/catalogue.h"

namespace {

constexpr int kEntries = 50000;
constexpr int kGroupSize = 20;
constexpr int kGroups = kEntries / kGroupSize;
constexpr const char* kTypes[] = {"Recon",   "Scanner",    "Fuzzer",
                                  "Exploit", "Utility",    "Proxy",
                                  "Crawler", "Fingerprint"};

std::string g_dir;
std::uintmax_t g_data_size = 0;

const char* Program(const char* variable, const char* built) {
  const char* from_env = std::getenv(variable);
  return from_env != nullptr && *from_env != '\0' ? from_env : built;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A row of the repository layout, about 350 bytes, its link distinct.
std::string Row(const std::string& group, const std::string& name, int i) {
  std::string path = "/owner-" + std::to_string(i % 997) + "/" + name;
  return "| " + group + " | [" + name + "](https://github.com" + path +
         ") | A fast, configurable tool for finding and verifying weaknesses "
         "in web applications & their APIs (entry " +
         std::to_string(i) + ") | ![](https://img.shields.io/github/stars" +
         path + ") | ![](https://img.shields.io/github/languages/top" + path +
         ") |";
}

// Runs `program` in the list's directory, standard output to /dev/null.
// Returns false when it could not be run or did not exit with status 0.
bool RunOnce(const char* program, double* seconds, long* max_rss_kib) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
        chdir(g_dir.c_str()) != 0) {
      _exit(127);
    }
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  *max_rss_kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeList() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                    "/vet_bench.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  g_dir = dir;
  catalog::CatalogueTable table;
  table.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "tool-%05d", i);
    int group = i % kGroups;
    std::string type = kTypes[group % 8];
    std::string method = "M" + std::to_string(group / 8);
    table.emplace_back(
        name, catalog::Tools{type, Row(type + "/" + method, name, i), method});
  }
  std::string text = catalog::encodeCatalogue(table);
  g_data_size = text.size();
  WriteFile(g_dir + "/data.json", text);
  std::string types;
  for (const char* type : kTypes) types += std::string(type) + "\n";
  WriteFile(g_dir + "/type.lst", types);
  std::filesystem::create_directory(g_dir + "/template");
  WriteFile(g_dir + "/template/head.md", "# Tools\n\n");
  WriteFile(g_dir + "/template/foot.md", "\n## Contributing\n");
}

void BM_Run(benchmark::State& state, const char* program) {
  long peak_kib = 0;
  // The machine is noisy: the median and the fastest run say more than the
  // mean.
  std::vector<double> times;
  for (auto _ : state) {
    double seconds = 0;
    long rss_kib = 0;
    if (!RunOnce(program, &seconds, &rss_kib)) {
      state.SkipWithError("the program did not run to a successful end");
      return;
    }
    state.SetIterationTime(seconds);
    times.push_back(seconds);
    peak_kib = std::max(peak_kib, rss_kib);
  }
  std::sort(times.begin(), times.end());
  state.counters["fastest_ms"] = times.front() * 1000;
  state.counters["median_ms"] = times[times.size() / 2] * 1000;
  state.counters["data_json_MiB"] =
      static_cast<double>(g_data_size) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* vet = Program("VET", VET_BINARY);
  const char* tabulate = Program("TABULATE", TABULATE_BINARY);
  MakeList();
  double seconds = 0;
  long rss_kib = 0;
  // README.md as tabulate writes it, so that vet finds the list clean.
  if (!RunOnce(tabulate, &seconds, &rss_kib)) {
    std::fprintf(stderr, "vet_bench: %s failed\n", tabulate);
    return 1;
  }
  std::fprintf(stderr, "vet: %s\ntabulate: %s\ndata.json: %ju bytes in %s\n",
               vet, tabulate, g_data_size, g_dir.c_str());
  for (auto [name, program] : {std::pair{"BM_Vet50kEntries", vet},
                               std::pair{"BM_Tabulate50kEntries", tabulate}}) {
    benchmark::RegisterBenchmark(name, BM_Run, program)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_dir);
  return 0;
}

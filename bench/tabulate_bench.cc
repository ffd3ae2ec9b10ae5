// Runs the built tabulate on a generated catalogue of 50,000 entries in
// groups of 20, standard output to /dev/null, and reports the wall time and
// the peak memory of the process against the size of data.json.
//
//   tabulate_bench [benchmark flags]
//
// The program run is $TABULATE when set, else the tabulate of this build;
// the catalogue is made in a fresh directory under $TMPDIR (default /tmp).
// The time includes writing README.md, which the program flushes to disk
// before it renames it into place.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "catalog/catalogue.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kEntries = 50000;
constexpr int kGroupSize = 20;
constexpr int kGroups = kEntries / kGroupSize;

using catalog_test::WriteFile;

std::string g_dir;
std::uintmax_t g_data_size = 0;

const char* Program() {
  const char* from_env = std::getenv("TABULATE");
  return from_env != nullptr && *from_env != '\0' ? from_env : TABULATE_BINARY;
}

// A repository-layout row of about 350 bytes.
std::string Row(const std::string& type, const std::string& method,
                const std::string& name, int i) {
  std::string path = "/owner-" + std::to_string(i % 997) + "/" + name;
  std::string desc =
      "A fast, configurable tool for finding and verifying weaknesses in web "
      "applications & their APIs, with reports for teams (entry " +
      std::to_string(i) + ")";
  return "| " + type + "/" + method + " | [" + name + "](https://code.example" +
         path + ") | " + desc + " | ![](https://badges.example/github/stars" +
         path + ") | ![](https://badges.example/github/languages/top" + path +
         ") |";
}

// $TMPDIR, else /tmp.
std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Entries are spread over the groups round robin, so that every group grows
// through the whole run, as in a catalogue built up over time.
void MakeCatalogue(const std::string& dir) {
  if (dir.empty()) std::abort();
  g_dir = dir;
  static const char* const kTypes[] = {"Recon",   "Scanner",    "Fuzzer",
                                       "Exploit", "Utility",    "Proxy",
                                       "Crawler", "Fingerprint"};
  catalog::CatalogueTable table;
  table.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "tool-%05d", i);
    int group = i % kGroups;
    std::string type = kTypes[group % 8];
    std::string method = "M" + std::to_string(group / 8);
    std::string row = Row(type, method, name, i);
    table.emplace_back(name, catalog::Tools{type, std::move(row), method});
  }
  std::string text = catalog::encodeCatalogue(table);
  g_data_size = text.size();
  WriteFile(g_dir + "/data.json", text);
  WriteFile(g_dir + "/type.lst", "Recon\nScanner\nFuzzer\nExploit\nUtility\n");
  std::filesystem::create_directory(g_dir + "/template");
  WriteFile(g_dir + "/template/head.md", "# Tools\n\n");
  WriteFile(g_dir + "/template/foot.md", "\n## Contributing\n");
}

// Runs the program once in the catalogue's directory. Returns false when it
// could not be run or did not exit with status 0.
bool RunOnce(double* seconds, long* max_rss_kib) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
        chdir(g_dir.c_str()) != 0) {
      _exit(127);
    }
    execl(Program(), Program(), static_cast<char*>(nullptr));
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

void BM_Tabulate50kEntries(benchmark::State& state) {
  long peak_kib = 0;
  // The machine is noisy: the median and the fastest run say more than the
  // mean that the benchmark reports.
  std::vector<double> times;
  for (auto _ : state) {
    double seconds = 0;
    long rss_kib = 0;
    if (!RunOnce(&seconds, &rss_kib)) {
      state.SkipWithError("tabulate did not run to a successful end");
      return;
    }
    state.SetIterationTime(seconds);
    times.push_back(seconds);
    peak_kib = std::max(peak_kib, rss_kib);
  }
  double data_mib = static_cast<double>(g_data_size) / (1024.0 * 1024.0);
  double peak_mib = static_cast<double>(peak_kib) / 1024.0;
  std::sort(times.begin(), times.end());
  state.counters["fastest_ms"] = times.front() * 1000;
  state.counters["median_ms"] = times[times.size() / 2] * 1000;
  state.counters["data_json_MiB"] = data_mib;
  state.counters["peak_rss_MiB"] = peak_mib;
  state.counters["rss_per_data"] = peak_mib / data_mib;
}
BENCHMARK(BM_Tabulate50kEntries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  catalog_test::ScratchDir scratch(TempRoot());
  MakeCatalogue(scratch.path());
  std::fprintf(stderr, "tabulate: %s\ndata.json: %ju bytes in %s\n", Program(),
               g_data_size, g_dir.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

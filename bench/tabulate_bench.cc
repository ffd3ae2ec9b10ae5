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
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "catalog/catalogue.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kSizes[] = {2000, 50000};
constexpr int kGroupSize = 20;

using catalog_test::WriteFile;

// Where the catalogue of each size stands, and the size of its data.json.
struct Catalogue {
  std::string dir;
  std::uintmax_t data_size = 0;
};
std::map<int, Catalogue> g_catalogues;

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
void MakeCatalogue(const std::string& dir, int entries) {
  if (dir.empty() || !std::filesystem::create_directory(dir)) std::abort();
  int groups = entries / kGroupSize;
  static const char* const kTypes[] = {"Recon",   "Scanner",    "Fuzzer",
                                       "Exploit", "Utility",    "Proxy",
                                       "Crawler", "Fingerprint"};
  catalog::CatalogueTable table;
  table.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "tool-%05d", i);
    int group = i % groups;
    std::string type = kTypes[group % 8];
    std::string method = "M" + std::to_string(group / 8);
    std::string row = Row(type, method, name, i);
    table.emplace_back(name, catalog::Tools{type, std::move(row), method});
  }
  std::string text = catalog::encodeCatalogue(table);
  g_catalogues[entries] = Catalogue{dir, text.size()};
  WriteFile(dir + "/data.json", text);
  WriteFile(dir + "/type.lst", "Recon\nScanner\nFuzzer\nExploit\nUtility\n");
  std::filesystem::create_directory(dir + "/template");
  WriteFile(dir + "/template/head.md", "# Tools\n\n");
  WriteFile(dir + "/template/foot.md", "\n## Contributing\n");
}

// What one run of the program gave.
struct Run {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;  // it ran and exited with status 0
};

// Runs the program once in `dir`, standard output to /dev/null.
Run RunOnce(const std::string& dir) {
  Run run;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    execl(Program(), Program(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  run.max_rss_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// A small process that runs the program on request. A child keeps the
// peak memory of the pages it shared with its parent before it exec'd, so
// the runs are forked from this process, made while the benchmark is still
// small, and not from the benchmark, which holds the generated catalogues.
class Launcher {
 public:
  Launcher() {
    int requests[2];
    int answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(requests[1]);
      close(answers[0]);
      Serve(requests[0], answers[1]);
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    to_ = requests[1];
    from_ = answers[0];
  }
  ~Launcher() {
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
  }

  Run RunIn(const std::string& dir) {
    Run run;
    std::string request = dir + '\n';
    if (write(to_, request.data(), request.size()) !=
            static_cast<ssize_t>(request.size()) ||
        read(from_, &run, sizeof run) != static_cast<ssize_t>(sizeof run)) {
      run.ok = false;
    }
    return run;
  }

 private:
  // Reads one directory per line and answers each with a Run.
  static void Serve(int requests, int answers) {
    std::string pending;
    char buffer[4096];
    ssize_t n;
    while ((n = read(requests, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<size_t>(n));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        Run run = RunOnce(pending.substr(0, end));
        pending.erase(0, end + 1);
        if (write(answers, &run, sizeof run) !=
            static_cast<ssize_t>(sizeof run)) {
          return;
        }
      }
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

Launcher* g_launcher = nullptr;

// state.range(0): the number of entries.
void BM_Tabulate(benchmark::State& state) {
  const Catalogue& catalogue =
      g_catalogues.at(static_cast<int>(state.range(0)));
  long peak_kib = 0;
  // The machine is noisy: the median and the fastest run say more than the
  // mean that the benchmark reports.
  std::vector<double> times;
  for (auto _ : state) {
    Run run = g_launcher->RunIn(catalogue.dir);
    if (!run.ok) {
      state.SkipWithError("tabulate did not run to a successful end");
      return;
    }
    state.SetIterationTime(run.seconds);
    times.push_back(run.seconds);
    peak_kib = std::max(peak_kib, run.max_rss_kib);
  }
  double data_mib =
      static_cast<double>(catalogue.data_size) / (1024.0 * 1024.0);
  double peak_mib = static_cast<double>(peak_kib) / 1024.0;
  std::sort(times.begin(), times.end());
  state.counters["fastest_ms"] = times.front() * 1000;
  state.counters["median_ms"] = times[times.size() / 2] * 1000;
  state.counters["data_json_MiB"] = data_mib;
  state.counters["peak_rss_MiB"] = peak_mib;
  state.counters["rss_per_data"] = peak_mib / data_mib;
}
BENCHMARK(BM_Tabulate)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  Launcher launcher;
  g_launcher = &launcher;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  catalog_test::ScratchDir scratch(TempRoot());
  std::fprintf(stderr, "tabulate: %s\n", Program());
  for (int entries : kSizes) {
    MakeCatalogue(scratch.path() + "/" + std::to_string(entries), entries);
    std::fprintf(stderr, "data.json of %d entries: %ju bytes\n", entries,
                 g_catalogues[entries].data_size);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

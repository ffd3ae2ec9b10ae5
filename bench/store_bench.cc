// The store of one new entry (catalog::writeJSON) on generated catalogues of
// 2,000 and 50,000 entries (and 1,000,000 with --million), each stored once
// first so that it is in the writer's layout, beside the floor program
// (store_floor: read, one scan, write, fsync, rename) run on the same file in
// the same run. Also a 50,000-entry file edited by hand (CR LF line ends, tab
// indentation, "&" unescaped), which a store must read the general way.
//
//   store_bench [--million] [--runs=N]
//
// Each store and each floor run is a process of its own, started from this
// small driver, so that its wall time includes starting and ending a process
// as a real run of enlist does and its peak memory (getrusage of the child)
// is its own. The store runs in this program rather than in the built
// enlist, whose dialogue and page fetch are no part of a store. The driver
// holds no catalogue: a process started from a large one would count the
// driver's pages in its peak. Files go to a fresh directory under $TMPDIR
// (default /tmp).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/file_util.h"
#include "catalog/store.h"

extern char** environ;

namespace {

// What one process took.
struct Run {
  double seconds = 0;
  long peak_kib = 0;
};

// Runs `args` (the program first) with standard output on /dev/null and
// waits for it. Exits the driver when it cannot be run or fails.
Run Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) !=
      0) {
    std::fprintf(stderr, "store_bench: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "store_bench: %s %s failed\n", argv[0],
                 args.size() > 1 ? argv[1] : "");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  Run run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  run.peak_kib = usage.ru_maxrss;
  return run;
}

std::string Self() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::string Word(std::mt19937& rng, size_t min, size_t max) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
  size_t n = min + rng() % (max - min + 1);
  std::string word;
  for (size_t i = 0; i < n; ++i) {
    word.push_back(kLetters[rng() % (sizeof kLetters - 1)]);
  }
  return word;
}

// A description of some words, now and then with what the writer escapes or
// keeps as UTF-8: an ampersand, a quotation mark, an accented letter.
std::string Description(std::mt19937& rng) {
  static const char* const kExtras[] = {" & more", " \"fast\"", " caf\xC3\xA9",
                                        " \xE5\xB7\xA5\xE5\x85\xB7"};
  std::string text;
  for (size_t i = 10 + rng() % 14; i > 0; --i) {
    if (!text.empty()) text.push_back(' ');
    text += Word(rng, 2, 10);
  }
  if (rng() % 8 == 0) text += kExtras[rng() % 4];
  return text;
}

// An entry as the entry tool composes it: mostly repository rows, one in
// four a manual row with its grey badges.
catalog::Tools Entry(std::mt19937& rng, const std::string& name) {
  static const char* const kTypes[] = {"Recon", "Scanner", "Fuzzer",
                                       "Exploitation", "Utility"};
  static const char* const kMethods[] = {"XSS", "SQLi",  "SSRF",      "WVS",
                                         "SSL", "Proxy", "Directory", "ETC"};
  std::string type = kTypes[rng() % 5];
  std::string method = kMethods[rng() % 8];
  std::string row = "| " + type + "/" + method;
  if (rng() % 4 == 0) {
    std::string badge =
        "|![](https://img.shields.io/static/v1?label=&message=it's%20not%20"
        "github&color=gray)";
    row += "  | [" + name + "](https://" + Word(rng, 4, 10) + ".example.org/" +
           name + ") |  " + Description(rng) + badge + badge;
  } else {
    std::string path = "/" + Word(rng, 3, 12) + "/" + name;
    row += " | [" + name + "](https://github.com" + path + ") | " +
           Description(rng) + " | ![](https://img.shields.io/github/stars" +
           path + ") | ![](https://img.shields.io/github/languages/top" + path +
           ") |";
  }
  return catalog::Tools{type, row, method};
}

// Child: writes a catalogue of `entries` entries to `path`, then stores one
// more entry into it, as the entry tool would.
int Generate(size_t entries, const std::string& path) {
  std::mt19937 rng(static_cast<unsigned>(entries));
  catalog::CatalogueTable table;
  table.reserve(entries);
  for (size_t i = 0; i < entries; ++i) {
    std::string name = Word(rng, 3, 14) + "-" + std::to_string(i);
    catalog::Tools tools = Entry(rng, name);
    table.emplace_back(std::move(name), std::move(tools));
  }
  // Sorted once: inserting each entry at its place would take quadratic time.
  std::sort(table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!catalog::ReplaceFile(path, catalog::encodeCatalogue(table)).ok()) {
    return 1;
  }
  table.clear();
  catalog::Tools first = Entry(rng, "first-store");
  return catalog::writeJSON(first.Type, "first-store", first.Method, first.Data,
                            std::cout, path)
                 .ok()
             ? 0
             : 1;
}

// Child: writes `source` to `target` as a hand edit would leave it: CR LF
// line ends, a tab for each blank of indentation, "&" unescaped.
int HandEdit(const std::string& source, const std::string& target) {
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  if (fd < 0 || catalog::ReadAll(fd, &text) != 0) return 1;
  ::close(fd);
  std::string edited;
  edited.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // In the writer's layout every line end stands outside the strings.
    if (text[i] == '\n') {
      edited += "\r\n";
      for (; i + 1 < text.size() && text[i + 1] == ' '; ++i) edited += '\t';
    } else if (text.compare(i, 6, "\\u0026") == 0) {
      edited += '&';
      i += 5;
    } else {
      edited += text[i];
    }
  }
  return catalog::ReplaceFile(target, edited).ok() ? 0 : 1;
}

// Child: stores one new entry named `name` into `path`.
int Store(const std::string& path, const std::string& name) {
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(name)));
  catalog::Tools tools = Entry(rng, name);
  catalog::Status status = catalog::writeJSON(tools.Type, name, tools.Method,
                                              tools.Data, std::cout, path);
  if (!status.ok()) std::cerr << "store_bench: " << status.message() << "\n";
  return status.ok() ? 0 : 1;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to,
                             std::filesystem::copy_options::overwrite_existing);
}

struct Figures {
  double median = 0;
  double fastest = 0;
  long peak_kib = 0;
};

Figures Summarise(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  Figures figures;
  figures.median = runs[runs.size() / 2].seconds;
  figures.fastest = runs.front().seconds;
  for (const Run& run : runs) {
    figures.peak_kib = std::max(figures.peak_kib, run.peak_kib);
  }
  return figures;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Prints the store's figures beside the floor's, with the ratios that the
// targets bound: time to the floor's, peak memory to the file's size.
void Report(const char* label, size_t file_size, const Figures& store,
            const Figures& floor) {
  double file_mib = MiB(static_cast<double>(file_size));
  std::printf(
      "%-22s %8.2f MiB | store %7.1f ms (fastest %7.1f) %7.1f MiB | floor "
      "%7.1f ms (fastest %7.1f) %7.1f MiB | time/floor %.2f (fastest "
      "%.2f) | rss/file %.2f\n",
      label, file_mib, store.median * 1e3, store.fastest * 1e3,
      static_cast<double>(store.peak_kib) / 1024.0, floor.median * 1e3,
      floor.fastest * 1e3, static_cast<double>(floor.peak_kib) / 1024.0,
      store.median / floor.median, store.fastest / floor.fastest,
      static_cast<double>(store.peak_kib) / 1024.0 / file_mib);
  std::fflush(stdout);
}

// Runs the floor and a store `runs` times each, taking turns, on the
// catalogue `path`; `fresh`, when not empty, is copied over `path` (untimed)
// before each store, so that every store reads the same text.
void Measure(const char* label, const std::string& dir, const std::string& path,
             const std::string& fresh, int runs) {
  std::vector<Run> stores;
  std::vector<Run> floors;
  size_t file_size = 0;
  for (int r = 0; r < runs; ++r) {
    if (!fresh.empty()) CopyFile(fresh, path);
    file_size = std::filesystem::file_size(path);
    floors.push_back(Spawn({STORE_FLOOR_BINARY, path, dir + "/floor.json"}));
    stores.push_back(
        Spawn({Self(), "--store", path, "new-entry-" + std::to_string(r)}));
  }
  Report(label, file_size, Summarise(stores), Summarise(floors));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--generate") {
    return Generate(std::stoul(args[1]), args[2]);
  }
  if (args.size() == 3 && args[0] == "--hand-edit") {
    return HandEdit(args[1], args[2]);
  }
  if (args.size() == 3 && args[0] == "--store") return Store(args[1], args[2]);

  bool million = false;
  int runs = 7;
  for (const std::string& arg : args) {
    if (arg == "--million") {
      million = true;
    } else if (arg.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::atoi(arg.c_str() + 7));
    } else {
      std::fprintf(stderr, "usage: store_bench [--million] [--runs=N]\n");
      return 2;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                    "/store_bench.XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;

  std::printf(
      "targets: time/floor at most 1.5 and rss/file at most 1.2 at 50,000 "
      "and 1,000,000 entries; the hand-edited store in at most 150 ms\n");
  std::vector<size_t> sizes = {2000, 50000};
  if (million) sizes.push_back(1000000);
  for (size_t entries : sizes) {
    std::string path = dir + "/data.json";
    Spawn({Self(), "--generate", std::to_string(entries), path});
    std::string label = std::to_string(entries) + " entries";
    Measure(label.c_str(), dir, path, "", runs);
    if (entries == 50000) {
      std::string hand = dir + "/hand.json";
      Spawn({Self(), "--hand-edit", path, hand});
      Measure("50000 hand-edited", dir, dir + "/stored.json", hand, runs);
    }
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

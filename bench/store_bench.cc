// The store of one new entry (store::WriteJson) on generated catalogues of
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
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalog/catalogue.h"
#include "catalog/list_files.h"
#include "files/file_util.h"
#include "files/unique_fd.h"
#include "store/store.h"
#include "tests/support/test_support.h"

namespace {

// Runs `args` (the program first) with standard output on /dev/null and
// waits for it. Exits the driver when it cannot be run or fails.
bench::ChildRun Spawn(const std::vector<std::string>& args) {
  bench::ChildRun run = bench::RunChild(args);
  if (!run.ok) {
    std::fprintf(stderr, "store_bench: %s %s failed\n", args[0].c_str(),
                 args.size() > 1 ? args[1].c_str() : "");
    std::exit(1);
  }
  return run;
}

std::string Self() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Child: writes a catalogue of `entries` entries to `path`, then stores one
// more entry into it, as the entry tool would.
int Generate(size_t entries, const std::string& path) {
  bench::CatalogueShape shape;
  shape.entries = entries;
  shape.seed = static_cast<unsigned>(entries);
  if (!files::ReplaceFile(
           path, catalog::EncodeCatalogue(bench::GenerateCatalogue(shape)))
           .ok()) {
    return 1;
  }
  std::mt19937 rng(shape.seed);
  catalog::Tools first = bench::GenerateEntry(rng, "first-store");
  return store::WriteJson(first.type, "first-store", first.method, first.data,
                          std::cout, path)
                 .ok()
             ? 0
             : 1;
}

// Child: writes `source` to `target` as a hand edit would leave it: CR LF
// line ends, a tab for each blank of indentation, "&" unescaped.
int HandEdit(const std::string& source, const std::string& target) {
  files::UniqueFd fd;
  std::string text;
  if (!files::OpenForReading(source, &fd).ok() ||
      !files::ReadAll(fd.get(), &text).ok()) {
    return 1;
  }
  fd.reset();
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
  return files::ReplaceFile(target, edited).ok() ? 0 : 1;
}

// Child: stores one new entry named `name` into `path`.
int Store(const std::string& path, const std::string& name) {
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(name)));
  catalog::Tools tools = bench::GenerateEntry(rng, name);
  base::Status status = store::WriteJson(tools.type, name, tools.method,
                                         tools.data, std::cout, path);
  if (!status.ok()) std::cerr << "store_bench: " << status.message() << "\n";
  return status.ok() ? 0 : 1;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to,
                             std::filesystem::copy_options::overwrite_existing);
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Prints the store's figures beside the floor's, with the ratios that the
// targets bound: time to the floor's, peak memory to the file's size.
void Report(const char* label, size_t file_size, const bench::Figures& store,
            const bench::Figures& floor) {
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
  std::vector<bench::ChildRun> stores;
  std::vector<bench::ChildRun> floors;
  size_t file_size = 0;
  for (int r = 0; r < runs; ++r) {
    if (!fresh.empty()) CopyFile(fresh, path);
    file_size = std::filesystem::file_size(path);
    floors.push_back(Spawn({STORE_FLOOR_BINARY, path, dir + "/floor.json"}));
    stores.push_back(
        Spawn({Self(), "--store", path, "new-entry-" + std::to_string(r)}));
  }
  Report(label, file_size, bench::Summarise(stores), bench::Summarise(floors));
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
  test_support::ScratchDir scratch(bench::TempRoot());
  const std::string& dir = scratch.path();
  if (dir.empty()) return 1;

  std::printf(
      "targets: time/floor at most 1.5 and rss/file at most 1.2 at 50,000 "
      "and 1,000,000 entries; the hand-edited store in at most 150 ms\n");
  std::vector<size_t> sizes = {2000, 50000};
  if (million) sizes.push_back(1000000);
  for (size_t entries : sizes) {
    std::string path = dir + "/" + catalog::kDataJson;
    Spawn({Self(), "--generate", std::to_string(entries), path});
    std::string label = std::to_string(entries) + " entries";
    Measure(label.c_str(), dir, path, "", runs);
    if (entries == 50000) {
      std::string hand = dir + "/hand.json";
      Spawn({Self(), "--hand-edit", path, hand});
      Measure("50000 hand-edited", dir, dir + "/stored.json", hand, runs);
    }
    for (const std::string& name : scratch.Names()) {
      std::filesystem::remove_all(scratch / name);
    }
  }
  return 0;
}

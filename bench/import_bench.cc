// The built enlist importing a generated Markdown list of 3,000 items over
// 100 sections (20 "##" headings of 5 "###" parts, 30 items each, a third
// of them on other sites than the code host, some descriptions with code
// and links), beside three floors in the same run: `enlist -version` (the
// program's start), `enlist -import` of a list of one item (the program's
// own peak on the import's road: its code and that of cmark-gfm paged in,
// the store, none of the list's size) and `cat` of the list (reading the
// file).
//
//   import_bench [--runs=N]
//
// Each run is a process of its own in a fresh directory holding only the
// list, so that every import adds every item; its peak memory is its own
// (getrusage of the child), and the driver holds no list: a child writes
// it. The targets: under 0.3 s, and under 1.5 times the list's size in peak
// memory beyond the program's own (the import's peak less the peak of the
// one-item import; the peak beyond `enlist -version` is shown too). Files
// go to a fresh directory under $TMPDIR (default /tmp).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "files/file_util.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kTypes = 20;
constexpr int kPartsPerType = 5;
constexpr int kItemsPerPart = 30;

const char* Program() { return bench::ProgramFrom("ENLIST", ENLIST_BINARY); }

std::string Self() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Child: writes the list to `path`.
int Generate(const std::string& path) {
  std::string text =
      "# Awesome Generated\n\nA list made for the import's benchmark.\n\n";
  int item = 0;
  for (int type = 0; type < kTypes; ++type) {
    text += "## Type " + std::to_string(type) + "\n\n";
    for (int part = 0; part < kPartsPerType; ++part) {
      text += "### Part " + std::to_string(type) + "." + std::to_string(part) +
              "\n\n";
      for (int i = 0; i < kItemsPerPart; ++i, ++item) {
        std::string name = "tool-" + std::to_string(item);
        std::string url =
            item % 3 == 2
                ? "https://tool" + std::to_string(item) + ".example.org/"
                : "https://github.com/owner" + std::to_string(item % 97) + "/" +
                      name;
        text += "- [" + name + "](" + url + ") - Does thing " +
                std::to_string(item);
        if (item % 5 == 0) text += " with `code | bar`";
        if (item % 7 == 0) text += ", see [docs](https://docs.example/x)";
        text += ".\n";
      }
      text += "\n";
    }
  }
  text += "## License\n\nCC0\n";
  return files::ReplaceFile(path, text).ok() ? 0 : 1;
}

bench::ChildRun Spawn(const std::vector<std::string>& args,
                      const std::string& dir = "") {
  bench::ChildRun run = bench::RunChild(args, dir);
  if (!run.ok) {
    std::fprintf(stderr, "import_bench: %s %s failed\n", args[0].c_str(),
                 args.size() > 1 ? args[1].c_str() : "");
    std::exit(1);
  }
  return run;
}

void Report(const char* label, const bench::Figures& figures) {
  std::printf("%-16s %7.1f ms (fastest %7.1f) peak %7.2f MiB\n", label,
              figures.median * 1e3, figures.fastest * 1e3,
              static_cast<double>(figures.peak_kib) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--generate") return Generate(args[1]);
  int runs = 10;
  for (const std::string& arg : args) {
    if (arg.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::atoi(arg.c_str() + 7));
    } else {
      std::fprintf(stderr, "usage: import_bench [--runs=N]\n");
      return 2;
    }
  }
  test_support::ScratchDir scratch(bench::TempRoot());
  std::string list = scratch / "list.md";
  Spawn({Self(), "--generate", list});
  std::string one = scratch / "one.md";
  if (!files::ReplaceFile(one,
                          "# One\n\n## Type\n\n- [tool](https://tool.example/) "
                          "- Does one thing.\n")
           .ok()) {
    std::fprintf(stderr, "import_bench: cannot write %s\n", one.c_str());
    return 1;
  }
  size_t list_size = std::filesystem::file_size(list);
  std::printf("enlist: %s\nlist.md: %d items, %zu bytes\n", Program(),
              kTypes * kPartsPerType * kItemsPerPart, list_size);

  std::vector<bench::ChildRun> imports, versions, reads, ones;
  for (int r = 0; r < runs; ++r) {
    std::string dir = scratch / ("run" + std::to_string(r));
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(list, dir + "/list.md");
    std::filesystem::create_directory(dir + "/one");
    std::filesystem::copy_file(one, dir + "/one/one.md");
    versions.push_back(Spawn({Program(), "-version"}, dir));
    ones.push_back(Spawn({Program(), "-import", "one.md"}, dir + "/one"));
    reads.push_back(Spawn({"/bin/cat", "list.md"}, dir));
    imports.push_back(Spawn({Program(), "-import", "list.md"}, dir));
    std::filesystem::remove_all(dir);
  }
  bench::Figures import = bench::Summarise(imports);
  bench::Figures version = bench::Summarise(versions);
  bench::Figures single = bench::Summarise(ones);
  Report("enlist -import", import);
  Report("enlist -version", version);
  Report("-import one.md", single);
  Report("cat list.md", bench::Summarise(reads));
  auto times_list = [list_size](long kib) {
    return static_cast<double>(kib) * 1024.0 / static_cast<double>(list_size);
  };
  double beyond_own = times_list(import.peak_kib - single.peak_kib);
  std::printf(
      "targets: time < 300 ms %s: %.1f ms; peak beyond the program's own "
      "(-import one.md) < 1.5 x the list %s: %.2f x\n",
      import.median < 0.3 ? "met" : "MISSED", import.median * 1e3,
      beyond_own < 1.5 ? "met" : "MISSED", beyond_own);
  std::printf(
      "beside -version: the import's code and fixed cost (-import one.md "
      "beyond -version) %.2f x; the import beyond -version %.2f x\n",
      times_list(single.peak_kib - version.peak_kib),
      times_list(import.peak_kib - version.peak_kib));
  return 0;
}

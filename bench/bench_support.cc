#include "bench/bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <utility>

#include "catalog/list_files.h"
#include "row/compose.h"
#include "tests/support/test_support.h"

namespace bench {
namespace {

// The badge service of the generated rows, as a default build names it.
constexpr char kBadgeBase[] = "https://img.shields.io";

std::string Word(std::mt19937& rng, size_t min, size_t max) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
  size_t n = min + rng() % (max - min + 1);
  std::string word;
  for (size_t i = 0; i < n; ++i) {
    word.push_back(kLetters[rng() % (sizeof kLetters - 1)]);
  }
  return word;
}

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

std::string RandomType(std::mt19937& rng) { return kTypes[rng() % 5]; }

std::string RandomMethod(std::mt19937& rng) {
  static const char* const kMethods[] = {"XSS", "SQLi",  "SSRF",      "WVS",
                                         "SSL", "Proxy", "Directory", "ETC"};
  return kMethods[rng() % 8];
}

bool WriteAll(int fd, const char* p, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads requests of two lines, program and directory, and answers each
// with a ChildRun, until the other end closes.
void Serve(int requests, int answers) {
  std::string pending;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(requests, buffer, sizeof buffer)) > 0) {
    pending.append(buffer, static_cast<size_t>(n));
    size_t first;
    size_t second;
    while ((first = pending.find('\n')) != std::string::npos &&
           (second = pending.find('\n', first + 1)) != std::string::npos) {
      ChildRun run = RunChild({pending.substr(0, first)},
                              pending.substr(first + 1, second - first - 1));
      pending.erase(0, second + 1);
      if (!WriteAll(answers, reinterpret_cast<const char*>(&run), sizeof run)) {
        return;
      }
    }
  }
}

}  // namespace

catalog::Tools GenerateEntry(std::mt19937& rng, const std::string& name,
                             const std::string& type, const std::string& method,
                             int manual_every) {
  std::string row;
  if (manual_every > 0 && rng() % static_cast<unsigned>(manual_every) == 0) {
    std::string link = "https://" + Word(rng, 4, 10) + ".example.org/" + name;
    row = row::ManualRow({type, method, name, link, Description(rng)},
                         kBadgeBase);
  } else {
    std::string path = "/" + Word(rng, 3, 12) + "/" + name;
    row = row::RepositoryRow(
        {type, method, name, "https://github.com" + path, Description(rng)},
        path, kBadgeBase);
  }
  return catalog::Tools{type, row, method};
}

catalog::Tools GenerateEntry(std::mt19937& rng, const std::string& name) {
  std::string type = RandomType(rng);
  std::string method = RandomMethod(rng);
  return GenerateEntry(rng, name, type, method);
}

catalog::CatalogueTable GenerateCatalogue(const CatalogueShape& shape) {
  std::mt19937 rng(shape.seed);
  size_t groups = shape.group_size == 0
                      ? 0
                      : std::max<size_t>(1, shape.entries / shape.group_size);
  catalog::CatalogueTable table;
  table.reserve(shape.entries);
  for (size_t i = 0; i < shape.entries; ++i) {
    std::string name;
    std::string type;
    std::string method;
    if (groups > 0) {
      char tool[32];
      std::snprintf(tool, sizeof tool, "tool-%05zu", i);
      name = tool;
      size_t group = i % groups;
      type = kTypes[group % 8];
      method = "M" + std::to_string(group / 8);
    } else {
      name = Word(rng, 3, 14) + "-" + std::to_string(i);
      type = RandomType(rng);
      method = RandomMethod(rng);
    }
    catalog::Tools tools =
        GenerateEntry(rng, name, type, method, shape.manual_every);
    table.emplace_back(std::move(name), std::move(tools));
  }
  // Sorted once: inserting each entry at its place would take quadratic time.
  std::sort(table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return table;
}

size_t WriteListDirectory(const std::string& dir,
                          const catalog::CatalogueTable& table, size_t types) {
  std::string text = catalog::EncodeCatalogue(table);
  test_support::WriteFile(dir + "/" + catalog::kDataJson, text);
  std::string lines;
  for (size_t i = 0; i < types && i < std::size(kTypes); ++i) {
    lines += std::string(kTypes[i]) + "\n";
  }
  test_support::WriteFile(dir + "/" + catalog::kTypeList, lines);
  std::filesystem::create_directory(dir + "/template");
  test_support::WriteFile(dir + "/" + catalog::kHeadTemplate, "# Tools\n\n");
  test_support::WriteFile(dir + "/" + catalog::kFootTemplate,
                          "\n## Contributing\n");
  return text.size();
}

std::string TempRoot() { return ProgramFrom("TMPDIR", "/tmp"); }

const char* ProgramFrom(const char* variable, const char* built) {
  const char* from_env = std::getenv(variable);
  return from_env != nullptr && *from_env != '\0' ? from_env : built;
}

ChildRun RunChild(const std::vector<std::string>& args,
                  const std::string& dir) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  ChildRun run;
  auto start = std::chrono::steady_clock::now();
  // fork rather than posix_spawn: a child that shares its parent's memory
  // until exec counts the parent's peak as its own.
  pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0 ||
        (!dir.empty() && ::chdir(dir.c_str()) != 0)) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Launcher::Launcher() {
  int requests[2];
  int answers[2];
  if (::pipe(requests) != 0 || ::pipe(answers) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    ::close(requests[1]);
    ::close(answers[0]);
    Serve(requests[0], answers[1]);
    ::_exit(0);
  }
  ::close(requests[0]);
  ::close(answers[1]);
  to_ = requests[1];
  from_ = answers[0];
}

Launcher::~Launcher() {
  ::close(to_);
  ::close(from_);
  ::waitpid(pid_, nullptr, 0);
}

ChildRun Launcher::Run(const std::string& program, const std::string& dir) {
  ChildRun run;
  std::string request = program + '\n' + dir + '\n';
  if (!WriteAll(to_, request.data(), request.size()) ||
      ::read(from_, &run, sizeof run) != static_cast<ssize_t>(sizeof run)) {
    run.ok = false;
  }
  return run;
}

Figures Summarise(std::vector<ChildRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const ChildRun& a, const ChildRun& b) {
    return a.seconds < b.seconds;
  });
  Figures figures;
  figures.median = runs[runs.size() / 2].seconds;
  figures.fastest = runs.front().seconds;
  for (const ChildRun& run : runs) {
    figures.peak_kib = std::max(figures.peak_kib, run.peak_kib);
  }
  return figures;
}

}  // namespace bench

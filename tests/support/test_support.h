#ifndef TESTS_SUPPORT_TEST_SUPPORT_H_
#define TESTS_SUPPORT_TEST_SUPPORT_H_

// Helpers for the tests and benchmarks: scratch directories, whole-file
// reads and writes, running a piece of a test as the user nobody, and
// random catalogues.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "catalog/catalogue.h"

namespace test_support {

inline constexpr uid_t kNobody = 65534;

// A fresh directory, open to every user so that a child running as nobody
// may work in it; removed with its content. path() is empty when it could
// not be made.
class ScratchDir {
 public:
  // Always under /tmp: a TMPDIR of the caller's may be closed to nobody.
  ScratchDir() : ScratchDir("/tmp") {}
  // Under `parent`, for a benchmark that is told where to work.
  explicit ScratchDir(const std::string& parent) {
    std::string pattern = parent + "/catalog-test-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    if (!path_.empty()) ::chmod(path_.c_str(), 0777);
  }
  ~ScratchDir() {
    if (!path_.empty()) Remove(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

  // The names in the directory, "." and ".." left out.
  std::set<std::string> Names() const { return ListDir(path_); }

  static std::set<std::string> ListDir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
      }
      ::closedir(d);
    }
    return names;
  }

 private:
  static void Remove(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      ::chmod(path.c_str(), 0700);
      for (const std::string& name : ListDir(path)) Remove(path + "/" + name);
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }

  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& content,
                      mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  ::chmod(path.c_str(), mode);
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs `body` in a forked child as the user and group nobody and returns the
// text that it returns. Returns std::nullopt when this process is not root,
// so that the caller can skip.
inline std::optional<std::string> RunAsNobody(
    const std::function<std::string()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string result = "could not become nobody";
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
        ::setuid(kNobody) == 0) {
      result = body();
    }
    const char* p = result.data();
    size_t left = result.size();
    while (left > 0) {
      ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return "child failed";
  }
  return result;
}

// Random catalogues whose strings are biased towards what needs care:
// escapes, controls, multi-byte UTF-8, line-separator lookalikes and, when
// allowed, bytes that are not valid UTF-8.
class Generator {
 public:
  Generator(unsigned seed, bool invalid_utf8)
      : rng_(seed), invalid_utf8_(invalid_utf8) {}

  std::string Bytes() {
    static const char* const kValid[] = {"a",
                                         "Z",
                                         " ",
                                         "\"",
                                         "\\",
                                         "/",
                                         "<",
                                         ">",
                                         "&",
                                         "'",
                                         "|",
                                         "\n",
                                         "\r",
                                         "\t",
                                         "\x01",
                                         "\x1b",
                                         "\x7f",
                                         "\xC3\xA9",
                                         "\xE2\x80\xA8",
                                         "\xE2\x80\xA9",
                                         "\xF0\x9F\x98\x80",
                                         "\xEF\xBF\xBD",
                                         "\\u0026",
                                         "{",
                                         "]",
                                         ""};
    static const char* const kInvalid[] = {"\x80",     "\xFF",
                                           "\xC0\xAF", "\xED\xA0\x80",
                                           "\xE2\x82", "\xF4\x90\x80\x80"};
    std::string s;
    for (int i = Pick(12); i > 0; --i) {
      if (invalid_utf8_ && Pick(5) == 0) {
        s += kInvalid[Pick(std::size(kInvalid))];
        if (Pick(3) == 0) s.push_back(static_cast<char>(Pick(256)));
      } else {
        s += kValid[Pick(std::size(kValid))];
        if (Pick(4) == 0) s.push_back(static_cast<char>(Pick(128)));
      }
    }
    return s;
  }

  json::JsonValue Value(int depth) {
    switch (Pick(depth > 4 ? 5 : 7)) {
      case 0:
        return nullptr;
      case 1:
        return Pick(2) == 0;
      case 2: {
        static const double kNumbers[] = {
            0.0,  -0.0,   1.0,           -2.5,   1e21,
            1e-7, 1.5e-7, 123456789.125, 5e-324, 1.7976931348623157e308};
        if (Pick(2) == 0)
          return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
        return kNumbers[Pick(std::size(kNumbers))];
      }
      case 3:
      case 4:
        return Bytes();
      case 5: {
        json::JsonArray array;
        for (int i = Pick(4); i > 0; --i) array.push_back(Value(depth + 1));
        return array;
      }
      default: {
        std::map<std::string, json::JsonValue>
            members;  // sorted, each name once
        for (int i = Pick(4); i > 0; --i) members[Bytes()] = Value(depth + 1);
        return json::JsonObject(members.begin(), members.end());
      }
    }
  }

  catalog::CatalogueTable Catalogue() {
    catalog::CatalogueTable table;
    for (int i = Pick(8); i > 0; --i) {
      std::string name = Bytes();
      if (Pick(2) == 0) {
        catalog::SetEntry(&table, name,
                          catalog::Tools{Bytes(), Bytes(), Bytes()});
        continue;
      }
      auto it =
          std::lower_bound(table.begin(), table.end(), name,
                           [](const catalog::CatalogueEntry& e,
                              const std::string& n) { return e.first < n; });
      if (it == table.end() || it->first != name)
        table.emplace(it, name, Value(2));
    }
    return table;
  }

  // A catalogue of `most` entries at most, each a record of strings: mostly
  // a Tools record, now and then a record with further string members.
  catalog::CatalogueTable Records(size_t most) {
    std::map<std::string, catalog::CatalogueValue> entries;
    for (int i = Pick(most + 1); i > 0; --i) {
      std::string name = Bytes();
      if (Pick(4) != 0) {
        entries[name] = catalog::Tools{Bytes(), Bytes(), Bytes()};
        continue;
      }
      std::map<std::string, json::JsonValue> members;
      for (int j = Pick(3); j > 0; --j) members[Bytes()] = Bytes();
      for (const char* field : {"Type", "Data", "Method"}) {
        members[field] = Bytes();
      }
      entries[name] =
          json::JsonValue(json::JsonObject(members.begin(), members.end()));
    }
    return catalog::CatalogueTable(entries.begin(), entries.end());
  }

  int Pick(size_t n) { return static_cast<int>(rng_() % n); }

 private:
  std::mt19937 rng_;
  bool invalid_utf8_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_SUPPORT_H_

#ifndef CATALOG_TEST_SUPPORT_H_
#define CATALOG_TEST_SUPPORT_H_

// Helpers for the catalogue library's tests: scratch directories, whole-file
// reads and writes, and running a piece of a test as the user nobody.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace catalog::testing {

inline constexpr uid_t kNobody = 65534;

// A fresh directory under /tmp, open to every user so that a
// child running as nobody may work in it; removed with its content.
class ScratchDir {
 public:
  ScratchDir() {
    // Always under /tmp: a TMPDIR of the caller's may be closed to nobody.
    std::string pattern = "/tmp/catalog-test-XXXXXX";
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

}  // namespace catalog::testing

#endif  // CATALOG_TEST_SUPPORT_H_

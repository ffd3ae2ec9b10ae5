/*
 * Runs a child process and collects what it writes, within limits of time and size. RunCommand
 * makes two pipes, spawns the program with their write ends as its standard output and error, and
 * polls the read ends until both are closed. It then waits for the exit, under the same deadline
 * as the reading. A run given up while reading or at the deadline goes through Abandon, so that no
 * child is left running or unreaped.
 */
#include "process/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "files/file_util.h"
#include "files/unique_fd.h"

extern char** environ;

namespace process {
namespace {

using base::Status;

// Closes its descriptors when it goes.
struct Pipe {
  files::UniqueFd read;
  files::UniqueFd write;
};

// On failure errno still tells the reason, which the caller puts in its message.
bool MakePipe(Pipe* pipe) {
  int fds[2];
  // Close-on-exec keeps the pipes' own descriptors out of the program; the copies that dup2 makes
  // for standard output and error lack the flag and stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe->read.reset(fds[0]);
  pipe->write.reset(fds[1]);
  return true;
}

// This process's environment with the entries of `env` in place of those of
// the same names.
std::vector<std::string> Environment(const std::vector<std::string>& env) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view current = *entry;
    // The "=" is kept as part of the name, so that setting "PATH=x" replaces "PATH=..." but leaves
    // "PATHEXT=..." alone.
    std::string_view name = current.substr(0, current.find('=') + 1);
    bool replaced = false;
    for (const std::string& set : env) replaced |= set.starts_with(name);
    if (!replaced) entries.emplace_back(current);
  }
  entries.insert(entries.end(), env.begin(), env.end());
  return entries;
}

// Builds the null-terminated array that posix_spawnp takes. The pointers lead into `strings`,
// which must stay alive and unchanged while they are used.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Kills and reaps the child of a run that is given up.
void Abandon(pid_t pid) {
  // SIGKILL cannot be caught or ignored, so the wait that follows is not left to the program's
  // goodwill.
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string Seconds(double seconds) {
  char text[32];
  // %g drops trailing zeros: 60 gives "60" and 0.2 gives "0.2".
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

Status RunCommand(const std::vector<std::string>& argv,
                  const std::vector<std::string>& env,
                  const CommandLimits& limits, CommandResult* result) {
  *result = CommandResult();
  if (argv.empty()) return Status::Error("cannot run: no program given");
  const std::string& program = argv.front();
  Pipe out, err;
  if (!MakePipe(&out) || !MakePipe(&err)) {
    return Status::Error("cannot run " + program + ": " +
                         files::ErrnoText(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
  // A copy, because the argument array needs pointers to non-const characters.
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = Environment(env);
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(environment);
  pid_t pid = -1;
  // The error comes back as the return value, not through errno.
  int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr,
                             arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return Status::Error("cannot run " + program + ": " +
                         files::ErrnoText(spawned));
  }
  // The parent's write ends have to go: while one is open, its pipe never reports its end and the
  // loop below would run into the deadline.
  out.write.reset();
  err.write.reset();

  // Both pipes are read to their ends, so that the child never blocks on a
  // full one, until the deadline.
  auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(limits.timeout_seconds));
  char buffer[64 << 10];
  while (out.read.valid() || err.read.valid()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Abandon(pid);
      return Status::Error(program + " took longer than " +
                           Seconds(limits.timeout_seconds) + " s");
    }
    pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
    // The cast above cut off the fraction of a millisecond, so one is added: with 5.7 ms left,
    // poll waits up to 6 and does not wake just short of the deadline.
    int ready = poll(fds, 2, static_cast<int>(left.count() + 1));
    // An interrupted poll leaves `ready` negative, which skips the reads below and starts the next
    // round with a fresh remaining time.
    if (ready < 0 && errno != EINTR) {
      // Saved first, since the calls in Abandon may overwrite errno.
      int error = errno;
      Abandon(pid);
      return Status::Error("cannot run " + program + ": " +
                           files::ErrnoText(error));
    }
    for (int i = 0; i < 2 && ready > 0; ++i) {
      // A closed pipe shows up here too, as POLLHUP, and the read then returns 0.
      if (fds[i].revents == 0) continue;
      Pipe& pipe = i == 0 ? out : err;
      ssize_t n = read(pipe.read.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        pipe.read.reset();
        continue;
      }
      size_t got = static_cast<size_t>(n);
      if (i == 0) {
        // Tested before appending, so `output` never exceeds the limit; exactly max_output bytes
        // still pass.
        if (result->output.size() + got > limits.max_output) {
          Abandon(pid);
          return Status::Error(program + " wrote more than " +
                               std::to_string(limits.max_output) + " bytes");
        }
        result->output.append(buffer, got);
      } else {
        // The inner min keeps the unsigned subtraction from wrapping. With max_error 10 and 4
        // bytes held, room is 6; once full it is 0, and further bytes are read but dropped, so the
        // child can go on writing.
        size_t room =
            limits.max_error - std::min(limits.max_error, result->error.size());
        result->error.append(buffer, std::min(room, got));
      }
    }
  }

  // The pipes closed: the child has exited or is about to, or it closed
  // them itself and goes on, which the deadline still bounds.
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while the child still runs, which leads to the deadline check and a short
    // sleep instead of a wait without bound.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      return Status::Error("cannot run " + program + ": " +
                           files::ErrnoText(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Abandon(pid);
      return Status::Error(program + " took longer than " +
                           Seconds(limits.timeout_seconds) + " s");
    }
    usleep(1000);
  }
  // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 143.
  result->exit_status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return Status::Ok();
}

}  // namespace process

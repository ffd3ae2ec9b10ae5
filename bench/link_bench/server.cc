// The link benchmark's server: one port on each of 127.0.0.2 to 127.0.0.51
// (or as many as the argument says), every request answered after 100 ms,
// by its path:
//   /ok/N      200 with a small page
//   /moved/N   301 to /ok/moved-N on the same host
//   /missing/N 404
//   /error/N   500
//   /closed/N  the connection closed without an answer
// Prints each host's base URL on a line, then an empty line. Each line
// "stats" on standard input is answered with one JSON line about the
// requests since the last one: {"requests": N, "most_at_once": M,
// "mean_at_once": A, "most_to_one_host": H}, A the requests waiting for
// their answer averaged over the time from the first request to the last
// answer. Ends at the end of its input.
//
// One thread and epoll, so that the 100 ms stay 100 ms under load.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDelay = std::chrono::milliseconds(100);

struct Connection {
  int host = 0;
  std::string in;
  std::string out;
  bool waiting = false;  // a request is being answered
  long serial = 0;       // of that request, for its timer
  std::string target;
};

struct Due {
  Clock::time_point when;
  int fd;
  long serial;
  bool operator>(const Due& other) const { return when > other.when; }
};

class Server {
 public:
  bool Listen(int hosts) {
    epoll_ = epoll_create1(0);
    Watch(0, EPOLLIN);
    for (int i = 0; i < hosts; ++i) {
      std::string address = "127.0.0." + std::to_string(2 + i);
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in where{};
      where.sin_family = AF_INET;
      inet_pton(AF_INET, address.c_str(), &where.sin_addr);
      socklen_t size = sizeof where;
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
          listen(fd, 1024) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        std::cerr << "server: cannot listen on " << address << "\n";
        return false;
      }
      listeners_[fd] = i;
      busy_.push_back(0);
      Watch(fd, EPOLLIN);
      std::cout << "http://" << address << ":" << ntohs(where.sin_port) << "\n";
    }
    std::cout << std::endl;
    return true;
  }

  void Run() {
    epoll_event events[256];
    for (;;) {
      int wait = -1;
      if (!due_.empty()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(
            due_.top().when - Clock::now());
        wait = static_cast<int>(std::max<long>(0, left.count()));
      }
      int count = epoll_wait(epoll_, events, 256, wait);
      for (int i = 0; i < count; ++i) {
        int fd = events[i].data.fd;
        if (fd == 0) {
          if (!Command()) return;
        } else if (listeners_.count(fd)) {
          Accept(fd);
        } else {
          Event(fd, events[i].events);
        }
      }
      while (!due_.empty() && due_.top().when <= Clock::now()) {
        Due due = due_.top();
        due_.pop();
        Answer(due);
      }
    }
  }

 private:
  void Watch(int fd, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  bool Command() {
    char chunk[256];
    ssize_t n = read(0, chunk, sizeof chunk);
    if (n <= 0) return false;
    commands_.append(chunk, static_cast<size_t>(n));
    for (size_t end; (end = commands_.find('\n')) != std::string::npos;) {
      if (commands_.substr(0, end) == "stats") {
        std::cout << "{\"requests\": " << requests_
                  << ", \"most_at_once\": " << most_
                  << ", \"mean_at_once\": " << MeanAtOnce()
                  << ", \"most_to_one_host\": " << most_to_one_ << "}"
                  << std::endl;
        requests_ = 0;
        busy_time_ = Clock::duration::zero();
        first_request_.reset();
        most_ = now_;
        most_to_one_ = *std::max_element(busy_.begin(), busy_.end());
      }
      commands_.erase(0, end + 1);
    }
    return true;
  }

  void Accept(int listener) {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
      if (fd < 0) return;
      connections_[fd].host = listeners_[listener];
      Watch(fd, EPOLLIN);
    }
  }

  void Event(int fd, uint32_t events) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    if (events & EPOLLIN) {
      char chunk[4096];
      for (;;) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
          Close(fd);
          return;
        }
        if (n < 0) break;
        connection.in.append(chunk, static_cast<size_t>(n));
      }
      Next(fd, &connection);
    }
    if (events & EPOLLOUT) Flush(fd, &connection);
  }

  // Starts the answer to the next request read in full, if any.
  void Next(int fd, Connection* connection) {
    if (connection->waiting) return;
    size_t end = connection->in.find("\r\n\r\n");
    if (end == std::string::npos) return;
    std::string first = connection->in.substr(0, connection->in.find("\r\n"));
    connection->in.erase(0, end + 4);
    size_t blank = first.find(' ');
    connection->target = first.substr(blank + 1, first.rfind(' ') - blank - 1);
    connection->waiting = true;
    ++requests_;
    if (!first_request_) first_request_ = Clock::now();
    Tick();
    most_ = std::max(most_, ++now_);
    most_to_one_ = std::max(most_to_one_, ++busy_[connection->host]);
    connection->serial = ++serials_;
    due_.push({Clock::now() + kDelay, fd, serials_});
  }

  void Answer(const Due& due) {
    int fd = due.fd;
    auto found = connections_.find(fd);
    // The connection may have gone, and its number been given to another.
    if (found == connections_.end() || !found->second.waiting ||
        found->second.serial != due.serial) {
      return;
    }
    Connection& connection = found->second;
    connection.waiting = false;
    Tick();
    --now_;
    --busy_[connection.host];
    std::string path = connection.target;
    // A request through a proxy names the whole URL.
    if (path.starts_with("http://")) path = path.substr(path.find('/', 7));
    size_t slash = path.find('/', 1);
    std::string kind = path.substr(1, slash - 1);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    if (kind == "closed") {
      Close(fd);
      return;
    }
    std::string status = "404 Not Found", extra;
    if (kind == "ok") {
      status = "200 OK";
    } else if (kind == "moved") {
      status = "301 Moved Permanently";
      extra = "Location: /ok/moved-" + rest + "\r\n";
    } else if (kind == "error") {
      status = "500 Internal Server Error";
    }
    std::string body = "<!doctype html><title>" + status + "</title>" +
                       std::string(1000, '.') + "\n";
    connection.out += "HTTP/1.1 " + status +
                      "\r\nContent-Type: text/html\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n" + extra + "\r\n" +
                      body;
    Flush(fd, &connection);
  }

  void Flush(int fd, Connection* connection) {
    while (!connection->out.empty()) {
      ssize_t n = send(fd, connection->out.data(), connection->out.size(),
                       MSG_NOSIGNAL);
      if (n < 0 && errno == EAGAIN) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT;
        event.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
        return;
      }
      if (n <= 0) {
        Close(fd);
        return;
      }
      connection->out.erase(0, static_cast<size_t>(n));
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    Next(fd, connection);
  }

  void Close(int fd) {
    auto found = connections_.find(fd);
    if (found != connections_.end() && found->second.waiting) {
      Tick();
      --now_;
      --busy_[found->second.host];
    }
    connections_.erase(fd);
    close(fd);
  }

  // Adds the time since the last change of the requests waiting, weighted
  // by their number; called before each change.
  void Tick() {
    Clock::time_point now = Clock::now();
    busy_time_ += (now - last_change_) * now_;
    last_change_ = now;
  }

  double MeanAtOnce() const {
    if (!first_request_ || last_change_ <= *first_request_) return 0;
    return std::chrono::duration<double>(busy_time_).count() /
           std::chrono::duration<double>(last_change_ - *first_request_)
               .count();
  }

  int epoll_ = -1;
  std::map<int, int> listeners_;  // fd to host
  std::unordered_map<int, Connection> connections_;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;
  std::string commands_;
  long requests_ = 0;
  long serials_ = 0;
  int now_ = 0, most_ = 0, most_to_one_ = 0;
  std::vector<int> busy_;        // per host
  Clock::duration busy_time_{};  // requests waiting times the time
  Clock::time_point last_change_ = Clock::now();
  std::optional<Clock::time_point> first_request_;
};

}  // namespace

int main(int argc, char** argv) {
  Server server;
  if (!server.Listen(argc > 1 ? std::stoi(argv[1]) : 50)) return 1;
  server.Run();
  return 0;
}

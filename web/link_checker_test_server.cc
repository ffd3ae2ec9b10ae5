#include "web/link_checker_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace web {
namespace {

// Every wait is a short poll, so that a stopping server never hangs.
constexpr int kPollMilliseconds = 20;

void Bump(Concurrency* counter, int by) {
  int now = counter->now += by;
  int most = counter->most.load();
  while (now > most && !counter->most.compare_exchange_weak(most, now)) {
  }
}

bool SendAll(int fd, const std::string& text, const std::atomic<bool>& stop) {
  size_t sent = 0;
  while (sent < text.size()) {
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, kPollMilliseconds) <= 0) {
      if (stop.load()) return false;
      continue;
    }
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Waits a short while for bytes on `fd` and appends those that came to
// `*buffer`; false when the peer closed the connection or it failed.
bool ReceiveSome(int fd, std::string* buffer) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, kPollMilliseconds) <= 0) return true;
  char chunk[4096];
  ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer->append(chunk, static_cast<size_t>(n));
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

}  // namespace

TestServer::TestServer(Handler handler, const char* address,
                       Concurrency* shared)
    : handler_(std::move(handler)), shared_(shared) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  inet_pton(AF_INET, address, &where.sin_addr);
  socklen_t size = sizeof where;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
      listen(listener_, 128) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
    return;
  }
  port_ = ntohs(where.sin_port);
  base_ = std::string("http://") + address + ":" + std::to_string(port_);
  acceptor_ = std::thread([this] { Accept(); });
}

TestServer::~TestServer() {
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (Connection& connection : connections_) connection.thread.join();
  if (listener_ >= 0) close(listener_);
}

std::vector<TestRequest> TestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestServer::Accept() {
  while (!Stopping()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    ++accepted_;
    std::lock_guard<std::mutex> lock(mutex_);
    // Those that ended are joined, so that a long run keeps few threads.
    std::erase_if(connections_, [](Connection& connection) {
      if (!connection.done->load()) return false;
      connection.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections_.push_back({std::thread([this, fd, done] {
                              Serve(fd);
                              close(fd);
                              *done = true;
                            }),
                            done});
  }
}

void TestServer::Serve(int fd) {
  std::string buffer;
  while (!Stopping()) {
    size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (!ReceiveSome(fd, &buffer)) return;
      continue;
    }
    TestRequest request;
    std::string head = buffer.substr(0, end + 2);
    buffer.erase(0, end + 4);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    size_t blank = first.find(' ');
    request.method = first.substr(0, blank);
    request.target = first.substr(blank + 1, first.rfind(' ') - blank - 1);
    for (size_t at = line_end + 2; at < head.size();) {
      size_t next = head.find("\r\n", at);
      std::string line = head.substr(at, next - at);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t value = line.find_first_not_of(' ', colon + 1);
        request.header[Lower(line.substr(0, colon))] =
            value == std::string::npos ? "" : line.substr(value);
      }
      at = next + 2;
    }
    if (auto length = request.header.find("content-length");
        length != request.header.end()) {
      size_t size = std::stoul(length->second);
      while (buffer.size() < size && !Stopping()) {
        if (!ReceiveSome(fd, &buffer)) return;
      }
      request.body = buffer.substr(0, size);
      buffer.erase(0, size);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    Bump(&own_, 1);
    if (shared_ != nullptr) Bump(shared_, 1);
    TestReply reply = handler_(request);
    bool keep = true;
    Answer(fd, reply, &keep);
    if (!keep) return;
  }
}

void TestServer::Answer(int fd, const TestReply& reply, bool* keep) {
  auto until = std::chrono::steady_clock::now() + reply.delay;
  for (auto now = std::chrono::steady_clock::now(); !Stopping() && now < until;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_until(
        std::min(until, now + std::chrono::milliseconds(kPollMilliseconds)));
  }
  // The request stops counting before its answer leaves: the checker may
  // send its next one as soon as it has read this one.
  Bump(&own_, -1);
  if (shared_ != nullptr) Bump(shared_, -1);
  if (reply.close) {
    *keep = false;
    return;
  }
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
  for (const auto& [name, value] : reply.header) {
    text += name + ": " + value + "\r\n";
  }
  std::string body = reply.body
                         ? *reply.body
                         : "<html>" + std::string(1000, 'x') + "</html>\n";
  text += "Content-Length: " +
          (reply.endless ? std::string("1000000000000")
                         : std::to_string(body.size())) +
          "\r\n\r\n";
  // A small page goes out with its headers, as servers send one.
  if (!reply.endless) {
    *keep = SendAll(fd, text + body, stop_);
    return;
  }
  *keep = false;
  if (!SendAll(fd, text, stop_)) return;
  while (!Stopping() && SendAll(fd, std::string(64 * 1024, 'y'), stop_)) {
  }
}

}  // namespace web

#ifndef WEB_LINK_CHECKER_TEST_SERVER_H_
#define WEB_LINK_CHECKER_TEST_SERVER_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace web {

// A small HTTP/1.1 server on a loopback address for the link checker's
// tests: one thread per connection, keep-alive, each request answered as a
// handler says.
struct TestRequest {
  std::string target;                         // as sent: path or full URL
  std::map<std::string, std::string> header;  // names lower-cased
  std::string method = {};                    // "GET", "POST", ...
  std::string body = {};  // as long as its Content-Length says
};

struct TestReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> header;
  std::chrono::milliseconds delay{0};  // before answering
  bool close = false;    // close the connection instead of answering
  bool endless = false;  // a body sent on and on until the client leaves
  // The body sent; when unset, a small HTML page.
  std::optional<std::string> body;
};

// Counts requests being answered at once, over any number of servers.
struct Concurrency {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
};

class TestServer {
 public:
  using Handler = std::function<TestReply(const TestRequest&)>;

  // Listens on `address` at a free port; port() is 0 when that failed.
  TestServer(Handler handler, const char* address = "127.0.0.1",
             Concurrency* shared = nullptr);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // "http://<address>:<port>".
  std::string base() const { return base_; }
  std::vector<TestRequest> requests() const;
  int most_at_once() const { return own_.most.load(); }
  int connections() const { return accepted_.load(); }

 private:
  void Accept();
  void Serve(int fd);
  // Waits out the reply's delay, counts the request out, then answers;
  // clears `*keep` when the connection is to be closed.
  void Answer(int fd, const TestReply& reply, bool* keep);
  bool Stopping() const { return stop_.load(); }

  Handler handler_;
  Concurrency* shared_;
  Concurrency own_;
  int listener_ = -1;
  int port_ = 0;
  std::string base_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Connection> connections_;
  std::vector<TestRequest> requests_;
};

}  // namespace web

#endif  // WEB_LINK_CHECKER_TEST_SERVER_H_

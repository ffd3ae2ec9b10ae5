#include "web/transfer_pool.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "web/link_checker_test_server.h"

namespace web {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TransferRequest Get(uint64_t job, const std::string& url) {
  TransferRequest request;
  request.job = job;
  EXPECT_TRUE(ParseUrl(url, &request.url).ok()) << url;
  return request;
}

// Runs the pool until nothing is left, at most about ten seconds; the
// results by job.
std::map<uint64_t, TransferResult> RunAll(TransferPool* pool) {
  std::vector<TransferResult> ended;
  for (int rounds = 0; pool->Run(milliseconds(100), &ended) && rounds < 100;
       ++rounds) {
  }
  std::map<uint64_t, TransferResult> results;
  for (TransferResult& result : ended) results[result.job] = std::move(result);
  return results;
}

std::string Gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
               Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A server of one connection that reads a request's head, sends `answer`
// as it stands and closes: for answers that TestServer does not make.
class RawServer {
 public:
  explicit RawServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) !=
            0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~RawServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return port_; }

 private:
  void Serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string head;
    char chunk[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      head.append(chunk, static_cast<size_t>(n));
    }
    ssize_t sent = write(fd, answer_.data(), answer_.size());
    (void)sent;
    close(fd);
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(TransferPoolTest, KeepsEverySlotBusyWithinEachGroupsShare) {
  Concurrency shared;
  auto slow = [](const TestRequest&) {
    TestReply reply;
    reply.delay = milliseconds(100);
    return reply;
  };
  TestServer first(slow, "127.0.0.1", &shared);
  TestServer second(slow, "127.0.0.1", &shared);
  ASSERT_NE(first.port(), 0);
  ASSERT_NE(second.port(), 0);
  TransferPoolOptions options;
  options.slots = 3;
  options.body = BodyUse::kHeadOnly;
  TransferPool pool(options);
  ASSERT_TRUE(pool.Start().ok());
  for (uint64_t job = 0; job < 12; ++job) {
    const TestServer& server = job % 2 == 0 ? first : second;
    TransferRequest request =
        Get(job, server.base() + "/" + std::to_string(job));
    request.group = server.base();
    request.group_limit = 2;
    pool.Submit(std::move(request));
  }
  EXPECT_EQ(pool.pending(), 12u);
  std::map<uint64_t, TransferResult> results = RunAll(&pool);

  ASSERT_EQ(results.size(), 12u);
  for (const auto& [job, result] : results) {
    EXPECT_TRUE(result.head.headers_done);
    EXPECT_EQ(result.head.status, 200);
    EXPECT_TRUE(result.outcome.ok()) << result.outcome.message();
  }
  EXPECT_EQ(shared.most.load(), 3);
  EXPECT_EQ(first.most_at_once(), 2);
  EXPECT_EQ(second.most_at_once(), 2);
  EXPECT_EQ(pool.pending(), 0u);
}

TEST(TransferPoolTest, ReadsWhatItsBodyUseSays) {
  const std::string page = "<title>A page</title>";
  TestServer server([&page](const TestRequest& request) {
    TestReply reply;
    if (request.target == "/gzip") {
      reply.header.push_back({"Content-Encoding", "gzip"});
      reply.body = Gzip(page);
    } else if (request.target == "/cut-gzip") {
      reply.header.push_back({"Content-Encoding", "gzip"});
      std::string whole = Gzip(page);
      reply.body = whole.substr(0, whole.size() - 4);
    } else if (request.target == "/moved") {
      reply.status = 301;
      reply.header.push_back({"Location", "/page"});
    } else if (request.target == "/endless") {
      reply.endless = true;
    } else {
      reply.body = page;
    }
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  constexpr std::optional<TransferFault> kNone;
  const struct {
    BodyUse use;
    const char* path;
    std::string body;
    bool redirect, failed;
    std::optional<TransferFault> fault;
  } kCases[] = {
      {BodyUse::kHeadOnly, "/page", "", false, false, kNone},
      {BodyUse::kHeadOnly, "/endless", "", false, false, kNone},
      {BodyUse::kWhole, "/page", page, false, false, kNone},
      {BodyUse::kWhole, "/endless", "", false, true,
       TransferFault::kBodyTooLarge},
      {BodyUse::kPage, "/page", page, false, false, kNone},
      {BodyUse::kPage, "/gzip", page, false, false, kNone},
      {BodyUse::kPage, "/cut-gzip", "", false, true, kNone},
      {BodyUse::kPage, "/moved", "", true, false, kNone},
      {BodyUse::kPage, "/endless", "", false, true, kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    TransferPoolOptions options;
    options.body = c.use;
    TransferPool pool(options);
    ASSERT_TRUE(pool.Start().ok());
    pool.Submit(Get(7, server.base() + c.path));
    std::map<uint64_t, TransferResult> results = RunAll(&pool);
    ASSERT_EQ(results.count(7), 1u);
    const TransferResult& result = results[7];
    EXPECT_TRUE(result.head.headers_done);
    EXPECT_EQ(result.redirect, c.redirect);
    EXPECT_EQ(!result.outcome.ok(), c.failed) << result.outcome.message();
    // A failure after the head is never one to try again.
    EXPECT_EQ(result.outcome.code<TransferFault>(), c.fault);
    if (!c.failed) {
      EXPECT_EQ(result.body, c.body);
    }
  }
}

TEST(TransferPoolTest, DelaysAndWithdrawsWhatIsNotInFlight) {
  TestServer server([](const TestRequest&) {
    TestReply reply;
    reply.delay = milliseconds(200);
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  TransferPoolOptions options;
  options.body = BodyUse::kHeadOnly;
  TransferPool pool(options);
  ASSERT_TRUE(pool.Start().ok());
  pool.Submit(Get(1, server.base() + "/1"));
  pool.Submit(Get(2, server.base() + "/2"));
  pool.SubmitAfter(std::chrono::seconds(10), Get(3, server.base() + "/3"));
  std::vector<TransferResult> ended;
  EXPECT_TRUE(pool.Run(milliseconds(50), &ended));
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(pool.Withdraw(), (std::vector<uint64_t>{2, 3}));
  std::map<uint64_t, TransferResult> results = RunAll(&pool);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.begin()->first, 1u);

  Clock::time_point asked = Clock::now();
  pool.SubmitAfter(milliseconds(300), Get(4, server.base() + "/4"));
  results = RunAll(&pool);
  ASSERT_EQ(results.count(4), 1u);
  EXPECT_GE(Clock::now() - asked, milliseconds(500));  // the wait, the delay
  EXPECT_EQ(server.requests().size(), 2u);
}

// libcurl words some failures with the proxy's value, and the secret of the
// last case is a word of its own reason ("... bytes remaining to read"), so
// that a reason not scrubbed would show it.
TEST(TransferPoolTest, FailuresHideTheProxysCredentials) {
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
  RawServer closed("");
  ASSERT_NE(cut.port(), 0);
  ASSERT_NE(closed.port(), 0);
  const struct {
    std::string proxy;
    const char* secret;
    bool answered;
    std::optional<TransferFault> fault;
  } kCases[] = {
      {"http://puser:qjjq@127.0.0.1:99999", "qj", false, std::nullopt},
      {"http://puser:qjjq@127.0.0.1:" + std::to_string(closed.port()), "qj",
       false, TransferFault::kTransient},
      {"http://remaining@127.0.0.1:" + std::to_string(cut.port()), "remaining",
       true, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.proxy);
    TransferPoolOptions options;
    TransferPool pool(options);
    ASSERT_TRUE(pool.Start().ok());
    TransferRequest request = Get(1, "http://example.invalid/x");
    request.proxy.direct = false;
    request.proxy.proxy = c.proxy;
    pool.Submit(std::move(request));
    std::map<uint64_t, TransferResult> results = RunAll(&pool);
    ASSERT_EQ(results.count(1), 1u);
    const TransferResult& result = results[1];
    EXPECT_EQ(result.head.headers_done, c.answered);
    EXPECT_EQ(result.outcome.code<TransferFault>(), c.fault);
    ASSERT_FALSE(result.outcome.ok());
    const std::string& reason = result.outcome.message();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find(c.secret), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace web

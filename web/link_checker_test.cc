#include "web/link_checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "web/link_checker_test_server.h"

namespace web {
namespace {

using State = LinkVerdict::State;
using std::chrono::milliseconds;

// Proxy variables that are all unset.
EnvGetter NoEnvironment() {
  return [](const char*) { return std::string(); };
}

LinkCheckOptions Options() {
  LinkCheckOptions options;
  options.env = NoEnvironment();
  options.timeout_seconds = 1;
  return options;
}

std::vector<LinkVerdict> Check(const std::vector<std::string>& urls,
                               const LinkCheckOptions& options) {
  std::vector<LinkVerdict> verdicts;
  base::Status status = CheckLinks(urls, options, nullptr, &verdicts);
  EXPECT_TRUE(status.ok()) << status.message();
  return verdicts;
}

// The answers by path that most tests use; anything else is 404.
TestReply Site(const TestRequest& request) {
  TestReply reply;
  const std::string& path = request.target;
  if (path == "/ok" || path.starts_with("/page/")) {
    reply.delay = path == "/ok" ? milliseconds(0) : milliseconds(100);
  } else if (path == "/moved") {
    reply.status = 301;
    reply.header = {{"Location", "/ok"}};
  } else if (path == "/to-ftp") {
    reply.status = 301;
    reply.header = {{"Location", "ftp://127.0.0.1/file"}};
  } else if (path == "/bad-location") {
    reply.status = 301;
    reply.header = {{"Location", "/%zz"}};
  } else if (path == "/nowhere") {
    reply.status = 302;
  } else if (path.starts_with("/loop/")) {
    reply.status = 302;
    reply.header = {
        {"Location", "/loop/" + std::to_string(std::stoi(path.substr(6)) + 1)}};
  } else if (path == "/error") {
    reply.status = 500;
  } else if (path == "/closed") {
    reply.close = true;
  } else if (path == "/slow") {
    reply.delay = milliseconds(3000);
  } else if (path == "/endless") {
    reply.endless = true;
  } else if (path == "/busy") {
    reply.status = 429;
    reply.header = {{"Retry-After", "1"}};
  } else if (path == "/busy-long") {
    reply.status = 503;
    reply.header = {{"Retry-After", "120"}};
  } else if (path == "/busy-no-delay") {
    reply.status = 429;
  } else {
    reply.status = 404;
  }
  return reply;
}

TEST(CheckLinksTest, GivesEachAnswerItsVerdict) {
  // /busy-once answers 429 with Retry-After: 1 the first time only.
  std::atomic<int> busy_once{0};
  TestServer server([&](const TestRequest& request) {
    if (request.target == "/busy-once" && busy_once++ == 0) {
      TestReply reply;
      reply.status = 429;
      reply.header = {{"Retry-After", "1"}};
      return reply;
    }
    return Site(request.target == "/busy-once" ? TestRequest{"/ok", {}}
                                               : request);
  });
  ASSERT_NE(server.port(), 0);
  std::string refused;  // a port where nothing listens any more
  {
    TestServer gone([](const TestRequest&) { return TestReply(); });
    refused = gone.base() + "/";
  }

  struct Row {
    std::string url;
    State state;
    int status;
    std::string reason_or_final;
  };
  std::string base = server.base();
  const std::vector<Row> rows = {
      {base + "/ok", State::kAlive, 200, ""},
      {base + "/ok#part", State::kAlive, 200, ""},
      {base + "/moved", State::kRedirected, 200, base + "/ok"},
      {base + "/missing", State::kDead, 404, "404 Not Found"},
      {base + "/nowhere", State::kDead, 302, "302 without a Location header"},
      {base + "/to-ftp", State::kDead, 301,
       "bad Location: unsupported protocol scheme \"ftp\""},
      {base + "/bad-location", State::kDead, 301,
       "bad Location: parse \"" + base + "/%zz\": invalid URL escape \"%zz\""},
      {base + "/error", State::kDead, 500, "500 Internal Server Error"},
      {base + "/closed", State::kDead, 0,
       "connection closed without a response"},
      {base + "/slow", State::kDead, 0, "timed out after 1 s"},
      {base + "/endless", State::kAlive, 200, ""},
      {base + "/busy-once", State::kAlive, 200, ""},
      {base + "/busy", State::kUnverified, 429, "rate limited"},
      {base + "/busy-long", State::kUnverified, 503, "rate limited"},
      {base + "/busy-no-delay", State::kUnverified, 429, "rate limited"},
      {refused, State::kDead, 0, "connection refused"},
      {"ftp://127.0.0.1/file", State::kDead, 0,
       "unsupported protocol scheme \"ftp\""},
  };
  std::vector<std::string> urls;
  for (const Row& row : rows) urls.push_back(row.url);
  auto started = std::chrono::steady_clock::now();
  std::vector<LinkVerdict> verdicts = Check(urls, Options());
  auto took = std::chrono::steady_clock::now() - started;

  ASSERT_EQ(verdicts.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const LinkVerdict& verdict = verdicts[i];
    SCOPED_TRACE(row.url);
    EXPECT_EQ(verdict.state, row.state);
    EXPECT_EQ(verdict.http_status, row.status);
    EXPECT_EQ(
        row.state == State::kRedirected ? verdict.final_url : verdict.reason,
        row.reason_or_final);
  }
  // The retries waited their second.
  EXPECT_GE(took, milliseconds(1000));
  int busy_requests = 0;
  for (const TestRequest& request : server.requests()) {
    busy_requests += request.target == "/busy";
  }
  EXPECT_EQ(busy_requests, 2);
}

TEST(CheckLinksTest, RefusesATargetWithoutAHostAndReadsFieldsAsSent) {
  TestServer server([](const TestRequest& request) {
    TestReply reply;
    reply.status = 301;
    if (request.target == "/to-no-host") {
      reply.header = {{"Location", "http:///ok"}};
    } else if (request.target == "/spaced") {
      reply.header = {{"Location ", "/ok"}};  // "Location : /ok"
    } else if (request.target == "/folded") {
      reply.header = {{"X-Note", "one\r\n Location: /ok"}};
    } else {
      return Site(request);
    }
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  std::string base = server.base();
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"http:///ok", "no host in URL"},
      {base + "/to-no-host", "bad Location: no host in URL"},
      {base + "/spaced", "301 without a Location header"},
      {base + "/folded", "301 without a Location header"},
  };
  std::vector<std::string> urls;
  for (const auto& [url, reason] : rows) urls.push_back(url);
  std::vector<LinkVerdict> verdicts = Check(urls, Options());
  ASSERT_EQ(verdicts.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].first);
    EXPECT_EQ(verdicts[i].state, State::kDead);
    EXPECT_EQ(verdicts[i].reason, rows[i].second);
  }
}

TEST(CheckLinksTest, ARetryWaitsWithoutHoldingUpTheOthers) {
  std::atomic<int> busy{0};
  TestServer server([&](const TestRequest& request) {
    TestReply reply;
    if (request.target == "/busy-once" && busy++ == 0) {
      reply.status = 429;
      reply.header = {{"Retry-After", "1"}};
      return reply;
    }
    return Site(request);
  });
  std::vector<std::string> urls = {server.base() + "/busy-once"};
  for (int i = 0; i < 4; ++i) {
    urls.push_back(server.base() + "/missing/" + std::to_string(i));
  }
  LinkCheckOptions options = Options();
  options.jobs = 1;  // one request at a time: the order shows who waited
  Check(urls, options);
  std::vector<std::string> order;
  for (const TestRequest& request : server.requests()) {
    order.push_back(request.target);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"/busy-once", "/missing/0",
                                             "/missing/1", "/missing/2",
                                             "/missing/3", "/busy-once"}));
}

TEST(CheckLinksTest, KeepsToTheLimitsInFlight) {
  struct Row {
    int jobs;
    int per_host;
    int hosts;
  };
  for (const Row& row : std::vector<Row>{{16, 3, 1}, {4, 8, 2}, {6, 2, 3}}) {
    SCOPED_TRACE("jobs " + std::to_string(row.jobs) + ", per host " +
                 std::to_string(row.per_host) + ", hosts " +
                 std::to_string(row.hosts));
    int most = std::min(row.jobs, row.per_host * row.hosts);
    Concurrency all;
    // Each request waits until the most allowed have been in flight at
    // once (or a while has passed), so that the limits show on a slow
    // machine too.
    auto held = [&](const TestRequest& request) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (all.most.load() < most &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(5));
      }
      return Site(request);
    };
    std::vector<std::unique_ptr<TestServer>> servers;
    std::vector<std::string> urls;
    for (int h = 0; h < row.hosts; ++h) {
      servers.push_back(std::make_unique<TestServer>(held, "127.0.0.1", &all));
      for (int i = 0; i < 3 * row.per_host; ++i) {
        urls.push_back(servers.back()->base() + "/page/" + std::to_string(i));
      }
    }
    LinkCheckOptions options = Options();
    options.jobs = row.jobs;
    options.per_host = row.per_host;
    options.timeout_seconds = 10;
    for (const LinkVerdict& verdict : Check(urls, options)) {
      EXPECT_EQ(verdict.state, State::kAlive) << verdict.reason;
    }
    EXPECT_EQ(all.most.load(), most);
    for (const auto& server : servers) {
      EXPECT_LE(server->most_at_once(), row.per_host);
    }
  }
}

TEST(CheckLinksTest, ReusesAConnectionUnlessABodyIsLeftUnread) {
  struct Row {
    std::vector<std::string> paths;
    int connections;
  };
  const std::vector<Row> rows = {
      {{"/ok", "/missing", "/moved", "/error"}, 1},
      {{"/endless", "/ok", "/endless", "/ok"}, 3},
  };
  for (const Row& row : rows) {
    TestServer server(Site);
    std::vector<std::string> urls;
    for (const std::string& path : row.paths) {
      urls.push_back(server.base() + path);
    }
    LinkCheckOptions options = Options();
    options.jobs = 1;
    Check(urls, options);
    EXPECT_EQ(server.connections(), row.connections) << row.paths[0];
  }
}

TEST(CheckLinksTest, StopsAtTheRequestLimit) {
  TestServer server(Site);
  LinkCheckOptions options = Options();
  options.max_requests = 4;
  std::vector<LinkVerdict> verdicts =
      Check({server.base() + "/loop/0"}, options);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].state, State::kDead);
  EXPECT_EQ(verdicts[0].reason,
            "stopped after 4 requests at \"" + server.base() + "/loop/3\"");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(CheckLinksTest, SendsCredentialsToTheLinksOwnHostOnly) {
  TestServer other(Site);
  TestServer own([&](const TestRequest& request) {
    TestReply reply;
    if (request.target == "/away") {
      reply.status = 302;
      reply.header = {{"Location", other.base() + "/ok"}};
      return reply;
    }
    return Site(request);
  });
  std::string with_user =
      "http://user:secret@127.0.0.1:" + std::to_string(own.port());
  std::vector<LinkVerdict> verdicts =
      Check({with_user + "/away", with_user + "/moved", with_user + "/missing",
             with_user + "/closed"},
            Options());
  ASSERT_EQ(verdicts.size(), 4u);
  EXPECT_EQ(verdicts[0].state, State::kRedirected);
  EXPECT_EQ(verdicts[0].final_url, other.base() + "/ok");
  EXPECT_EQ(verdicts[1].state, State::kRedirected);
  EXPECT_EQ(verdicts[1].final_url,
            "http://user:***@127.0.0.1:" + std::to_string(own.port()) + "/ok");
  for (const LinkVerdict& verdict : verdicts) {
    EXPECT_EQ(verdict.reason.find("secret"), std::string::npos)
        << verdict.reason;
    EXPECT_EQ(verdict.final_url.find("secret"), std::string::npos);
  }
  // "user:secret" in Base64.
  for (const TestRequest& request : own.requests()) {
    auto authorization = request.header.find("authorization");
    ASSERT_NE(authorization, request.header.end()) << request.target;
    EXPECT_EQ(authorization->second, "Basic dXNlcjpzZWNyZXQ=")
        << request.target;
  }
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header.count("authorization"), 0u);
}

TEST(CheckLinksTest, GoesThroughTheProxyOfTheEnvironment) {
  TestServer proxy(Site);
  LinkCheckOptions options = Options();
  options.env = [&](const char* name) {
    return std::string(name) == "HTTP_PROXY" ? proxy.base() : std::string();
  };
  std::vector<LinkVerdict> verdicts =
      Check({"http://example.invalid/ok"}, options);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].state, State::kDead);  // the proxy knows no such path
  EXPECT_EQ(verdicts[0].reason, "404 Not Found");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://example.invalid/ok");
}

TEST(CheckLinksTest, TriesATransientFailureAgainAfterGrowingWaits) {
  // /flaky answers 503 twice, then 200; each request's time is kept.
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  TestServer server([&](const TestRequest& request) {
    TestReply reply;
    std::lock_guard<std::mutex> lock(mutex);
    if (request.target == "/flaky") {
      times.push_back(std::chrono::steady_clock::now());
      if (times.size() <= 2) reply.status = 503;
    }
    return reply;
  });
  struct Row {
    int retries;
    State state;
    size_t requests;
  };
  for (const Row& row : std::vector<Row>{
           {0, State::kDead, 1}, {1, State::kDead, 2}, {2, State::kAlive, 3}}) {
    SCOPED_TRACE("retries " + std::to_string(row.retries));
    {
      std::lock_guard<std::mutex> lock(mutex);
      times.clear();
    }
    LinkCheckOptions options = Options();
    options.retries = row.retries;
    std::vector<LinkVerdict> verdicts =
        Check({server.base() + "/flaky"}, options);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].state, row.state);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(times.size(), row.requests);
    // 1 s before the second try, 2 s before the third.
    for (size_t i = 1; i < times.size(); ++i) {
      EXPECT_GE(times[i] - times[i - 1], std::chrono::seconds(1 << (i - 1)));
    }
  }
}

TEST(CheckLinksTest, ExcludedLinksAreNeverRequested) {
  TestServer server(Site);
  LinkCheckOptions options = Options();
  std::vector<std::string> seen;
  options.excluded = [&](std::string_view url) {
    seen.emplace_back(url);
    return url.find("/skip") != std::string_view::npos;
  };
  std::string port = std::to_string(server.port());
  std::vector<LinkVerdict> verdicts =
      Check({server.base() + "/skip", "http://u:p@127.0.0.1:" + port + "/ok",
             server.base() + "/missing/skip"},
            options);
  ASSERT_EQ(verdicts.size(), 3u);
  EXPECT_EQ(verdicts[0].state, State::kExcluded);
  EXPECT_EQ(verdicts[1].state, State::kAlive);
  EXPECT_EQ(verdicts[2].state, State::kExcluded);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/ok");
  // The predicate sees each link once, without its user info.
  EXPECT_EQ(seen[1], server.base() + "/ok");
}

TEST(CheckLinksTest, NamesAnOversizedHeaderForWhatItIs) {
  TestServer server([](const TestRequest&) {
    TestReply reply;
    reply.header = {{"X-Big", std::string(200 * 1024, 'a')}};
    return reply;
  });
  std::vector<LinkVerdict> verdicts = Check({server.base() + "/"}, Options());
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].state, State::kDead);
  EXPECT_EQ(verdicts[0].reason, "header too large");
}

TEST(CheckLinksTest, ReportsProgressUpToTheLastLink) {
  TestServer server(Site);
  std::vector<LinkProgress> seen;
  std::vector<LinkVerdict> verdicts;
  ASSERT_TRUE(CheckLinks(
                  {server.base() + "/ok", server.base() + "/missing",
                   server.base() + "/error"},
                  Options(), [&](const LinkProgress& p) { seen.push_back(p); },
                  &verdicts)
                  .ok());
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].done, seen[i - 1].done);
    EXPECT_EQ(seen[i].total, 3u);
  }
  EXPECT_EQ(seen.back().done, 3u);
  EXPECT_EQ(seen.back().dead, 2u);
}

}  // namespace
}  // namespace web

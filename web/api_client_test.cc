#include "web/api_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "web/link_checker_test_server.h"

namespace web {
namespace {

using std::chrono::milliseconds;

ApiOptions Options(const std::string& endpoint) {
  ApiOptions options;
  options.sites.push_back({.address = endpoint, .token = "tok-123"});
  options.timeout_seconds = 10;
  options.backoff = milliseconds(10);
  options.env = [](const char*) { return std::string(); };
  return options;
}

// Runs the client until nothing is left; the answers by id.
std::map<uint64_t, ApiAnswer> RunAll(ApiClient* client) {
  std::map<uint64_t, ApiAnswer> answers;
  std::vector<ApiAnswer> done;
  for (int rounds = 0; client->Run(milliseconds(100), &done) && rounds < 300;
       ++rounds) {
  }
  for (ApiAnswer& answer : done) answers[answer.id] = std::move(answer);
  return answers;
}

TEST(ApiClientTest, PostsWithTheTokenAtMostTwoAtOnce) {
  TestServer server([](const TestRequest& request) {
    TestReply reply;
    reply.delay = milliseconds(50);
    reply.body = "answer to " + request.body;
    reply.header.push_back({"X-RateLimit-Remaining", "4999"});
    reply.header.push_back({"X-RateLimit-Reset", "1767225600"});
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  ApiClient client(Options(server.base() + "/graphql"));
  ASSERT_TRUE(client.Start().ok());
  for (uint64_t id = 0; id < 6; ++id) {
    client.Post(id, "{\"n\": " + std::to_string(id) + "}");
  }
  std::map<uint64_t, ApiAnswer> answers = RunAll(&client);

  ASSERT_EQ(answers.size(), 6u);
  for (const auto& [id, answer] : answers) {
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.outcome.ok()) << answer.outcome.message();
    EXPECT_EQ(answer.body, "answer to {\"n\": " + std::to_string(id) + "}");
    EXPECT_EQ(answer.rate_limit_remaining, 4999);
    EXPECT_EQ(answer.rate_limit_reset, 1767225600);
  }
  EXPECT_EQ(server.most_at_once(), 2);
  EXPECT_EQ(client.requests(), 6u);
  for (const TestRequest& request : server.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/graphql");
    EXPECT_EQ(request.header.at("authorization"), "bearer tok-123");
    EXPECT_EQ(request.header.at("content-type"), "application/json");
  }
}

// Two sites over one pool: each request carries its own site's token in
// its own form, each site keeps to its own limit, and a redirect is an
// answer with its Location, never followed (so the token never goes
// where it leads).
TEST(ApiClientTest, EachSiteGetsItsOwnTokenAndLimitAndNoRedirectIsFollowed) {
  TestServer elsewhere([](const TestRequest&) { return TestReply(); });
  ASSERT_NE(elsewhere.port(), 0);
  TestServer gitlab([](const TestRequest& request) {
    TestReply reply;
    reply.delay = milliseconds(40);
    reply.body = "{}";
    if (request.target == "/api/v4/projects/g%2Fold") reply.status = 404;
    return reply;
  });
  TestServer forgejo([&elsewhere](const TestRequest& request) {
    TestReply reply;
    reply.delay = milliseconds(40);
    if (request.target == "/api/v1/repos/o/moved") {
      reply.status = 301;
      reply.header.push_back(
          {"Location", elsewhere.base() + "/api/v1/repos/o/new"});
    } else {
      reply.body = "{\"full_name\": \"o/r\"}";
    }
    return reply;
  });
  ASSERT_NE(gitlab.port(), 0);
  ASSERT_NE(forgejo.port(), 0);
  ApiOptions options = Options(gitlab.base());
  options.sites[0].authorization = "Bearer";
  options.sites[0].in_flight = 1;
  options.sites.push_back({.address = forgejo.base() + "/",
                           .token = "fj-456",
                           .authorization = "token",
                           .in_flight = 3});
  ApiClient client(options);
  ASSERT_TRUE(client.Start().ok());
  client.Post(0, "{\"query\": \"q\"}", 0, "/api/graphql");
  client.Get(1, "/api/v4/projects/g%2Fold", 0);
  for (uint64_t id = 2; id < 8; ++id) client.Get(id, "/api/v1/repos/o/r", 1);
  client.Get(8, "/api/v1/repos/o/moved", 1);
  client.Get(9, "relative", 1);
  std::map<uint64_t, ApiAnswer> answers = RunAll(&client);

  ASSERT_EQ(answers.size(), 10u);
  EXPECT_EQ(answers[0].body, "{}");
  EXPECT_EQ(answers[1].status, 404);
  EXPECT_EQ(answers[1].outcome.message(), "404 Not Found");
  EXPECT_EQ(answers[2].body, "{\"full_name\": \"o/r\"}");
  EXPECT_EQ(answers[2].site, 1);
  EXPECT_EQ(answers[8].status, 301);
  EXPECT_EQ(answers[8].location, elsewhere.base() + "/api/v1/repos/o/new");
  EXPECT_EQ(answers[9].outcome.message(), "not a request of the API");
  EXPECT_EQ(answers[9].requests, 0);
  EXPECT_EQ(gitlab.most_at_once(), 1);
  EXPECT_EQ(forgejo.most_at_once(), 3);
  EXPECT_TRUE(elsewhere.requests().empty());
  std::vector<TestRequest> asked = gitlab.requests();
  ASSERT_EQ(asked.size(), 2u);
  for (const TestRequest& request : asked) {
    EXPECT_EQ(request.header.at("authorization"), "Bearer tok-123");
  }
  for (const TestRequest& request : forgejo.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header.at("authorization"), "token fj-456");
    EXPECT_EQ(request.header.count("content-type"), 0u);
  }
}

// One site's requests taken back; the other site's queued ones still go.
TEST(ApiClientTest, WithdrawingOneSiteLeavesTheOthers) {
  TestServer first([](const TestRequest&) {
    TestReply reply;
    reply.delay = milliseconds(30);
    return reply;
  });
  TestServer second([](const TestRequest&) { return TestReply(); });
  ASSERT_NE(first.port(), 0);
  ASSERT_NE(second.port(), 0);
  ApiOptions options = Options(first.base());
  options.sites[0].in_flight = 1;
  options.sites.push_back({.address = second.base(),
                           .token = "",
                           .authorization = "bearer",
                           .in_flight = 1});
  ApiClient client(options);
  ASSERT_TRUE(client.Start().ok());
  for (uint64_t id = 0; id < 3; ++id) client.Get(id, "/a", 0);
  for (uint64_t id = 10; id < 13; ++id) client.Get(id, "/b", 1);
  std::vector<ApiAnswer> done;
  while (done.empty() && client.Run(milliseconds(100), &done)) {
  }
  std::vector<uint64_t> withdrawn = client.Withdraw(0);
  std::map<uint64_t, ApiAnswer> rest = RunAll(&client);
  for (const ApiAnswer& answer : done) rest[answer.id] = answer;
  // The first site's one in flight ended; its queued ones never went out.
  EXPECT_EQ(first.requests().size(), 3u - withdrawn.size());
  EXPECT_FALSE(withdrawn.empty());
  EXPECT_EQ(second.requests().size(), 3u);
  for (uint64_t id = 10; id < 13; ++id) EXPECT_EQ(rest.count(id), 1u);
}

TEST(ApiClientTest, RetriesGatewayFailuresAndWaitsOutALimitOnce) {
  std::atomic<int> calls[4] = {};
  TestServer server([&calls](const TestRequest& request) {
    int kind = request.body[0] - '0';
    int call = ++calls[kind];
    TestReply reply;
    reply.body = "ok";
    switch (kind) {
      case 0:  // 502 twice, then an answer
        if (call <= 2) reply.status = 502;
        break;
      case 1:  // 504 for ever
        reply.status = 504;
        break;
      case 2:  // limited once, then an answer
        if (call == 1) {
          reply.status = 429;
          reply.header.push_back({"Retry-After", "0"});
        }
        break;
      case 3:  // limited again after the wait
        reply.status = 403;
        reply.header.push_back({"Retry-After", "0"});
        break;
    }
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  ApiClient client(Options(server.base()));
  ASSERT_TRUE(client.Start().ok());
  for (uint64_t id = 0; id < 4; ++id) client.Post(id, std::to_string(id));
  std::map<uint64_t, ApiAnswer> answers = RunAll(&client);

  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].body, "ok");
  EXPECT_EQ(answers[0].requests, 3);
  EXPECT_EQ(answers[1].outcome.message(), "504 Gateway Timeout");
  EXPECT_EQ(answers[1].requests, 3);
  EXPECT_EQ(answers[1].outcome.code<ApiFault>(), std::nullopt);
  EXPECT_EQ(answers[2].body, "ok");
  EXPECT_EQ(answers[2].requests, 2);
  EXPECT_EQ(answers[3].outcome.message(), "403 Forbidden");
  EXPECT_EQ(answers[3].outcome.code<ApiFault>(), ApiFault::kRateLimited);
  EXPECT_EQ(answers[3].requests, 2);
}

TEST(ApiClientTest, ASpentQuotaIsNotWaitedFor) {
  TestServer server([](const TestRequest&) {
    TestReply reply;
    reply.status = 403;
    reply.header.push_back({"Retry-After", "1"});
    reply.header.push_back({"X-RateLimit-Remaining", "0"});
    reply.header.push_back({"X-RateLimit-Reset", "1767225600"});
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  ApiClient client(Options(server.base()));
  ASSERT_TRUE(client.Start().ok());
  client.Post(7, "{}");
  client.Post(8, "{}");
  client.Post(9, "{}");
  std::vector<ApiAnswer> done;
  while (done.empty() && client.Run(milliseconds(100), &done)) {
  }
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done[0].outcome.code<ApiFault>(), ApiFault::kRateLimited);
  EXPECT_EQ(done[0].rate_limit_remaining, 0);
  EXPECT_EQ(done[0].requests, 1);
  // The third never went out; the second is in flight and goes on.
  EXPECT_EQ(client.Withdraw(), std::vector<uint64_t>{9});
  std::map<uint64_t, ApiAnswer> rest = RunAll(&client);
  EXPECT_EQ(rest.size() + done.size(), 2u);
  EXPECT_EQ(server.requests().size(), 2u);
}

// Which answers refuse the token: a 401 whatever it says, a 403 only when
// it says so; a refusal is never waited out, a rate limit still is.
TEST(ApiClientTest, ARefusedTokenIsToldFromALimit) {
  const struct {
    long status;
    const char* body;
    const char* retry_after;        // null for none
    std::optional<ApiFault> fault;  // none: another failure
    int requests;
  } kCases[] = {
      {401, "{\"message\": \"Bad credentials\"}", nullptr,
       ApiFault::kTokenRefused, 1},
      {401, "", nullptr, ApiFault::kTokenRefused, 1},
      {403, "{\"message\":\"Bad credentials\",\"documentation_url\":\"x\"}",
       "0", ApiFault::kTokenRefused, 1},
      {403, "{\"message\": \"Resource not accessible\"}", nullptr, std::nullopt,
       1},
      {403, "{\"message\": \"API rate limit exceeded\"}", "0",
       ApiFault::kRateLimited, 2},
      {429, "{\"message\": \"Bad credentials\"}", "0", ApiFault::kRateLimited,
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    TestServer server([&c](const TestRequest&) {
      TestReply reply;
      reply.status = static_cast<int>(c.status);
      reply.body = c.body;
      if (c.retry_after != nullptr) {
        reply.header.push_back({"Retry-After", c.retry_after});
      }
      return reply;
    });
    ASSERT_NE(server.port(), 0);
    ApiClient client(Options(server.base()));
    ASSERT_TRUE(client.Start().ok());
    client.Post(1, "{}");
    std::map<uint64_t, ApiAnswer> answers = RunAll(&client);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[1].outcome.ok());
    EXPECT_EQ(answers[1].outcome.code<ApiFault>(), c.fault);
    EXPECT_EQ(answers[1].requests, c.requests);
    EXPECT_EQ(answers[1].status, c.status);
    EXPECT_EQ(answers[1].body, "");
  }
}

TEST(ApiClientTest, NetworkFailuresAreReasons) {
  ApiClient client(Options("http://127.0.0.1:1/graphql"));
  ASSERT_TRUE(client.Start().ok());
  client.Post(1, "{}");
  std::map<uint64_t, ApiAnswer> answers = RunAll(&client);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[1].status, 0);
  EXPECT_EQ(answers[1].outcome.message(), "connection refused");
  EXPECT_EQ(answers[1].requests, 1);
}

TEST(ApiClientTest, TheTokenGoesOverHttpsOrToTheLoopbackOnly) {
  const struct {
    const char* endpoint;
    const char* refused;  // the message, empty when accepted
  } kCases[] = {
      {"https://api.github.com/graphql", ""},
      {"https://ghe.example/api/graphql", ""},
      {"http://127.0.0.1:8080/graphql", ""},
      {"http://[::1]/graphql", ""},
      {"http://api.github.com/graphql",
       "the API address \"http://api.github.com/graphql\" is not https, nor "
       "http to a loopback address"},
      {"http://localhost:8080/graphql",
       "the API address \"http://localhost:8080/graphql\" is not https, nor "
       "http to a loopback address"},
      {"http://u:secret@example.com/graphql",
       "the API address \"http://u:***@example.com/graphql\" is not https, "
       "nor http to a loopback address"},
      {"ftp://127.0.0.1/graphql",
       "the API address \"ftp://127.0.0.1/graphql\" is not https, nor http "
       "to a loopback address"},
      {"/graphql",
       "the API address \"/graphql\" is not https, nor http to a loopback "
       "address"},
      {"https://%zz/",
       "the API address: parse \"https://%zz/\": invalid URL "
       "escape \"%zz\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.endpoint);
    ApiClient client(Options(c.endpoint));
    base::Status started = client.Start();
    EXPECT_EQ(started.message(), c.refused);
  }
}

}  // namespace
}  // namespace web

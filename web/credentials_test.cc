// Every message of the proxy choice, the page fetch and the API client that
// quotes a URL or a proxy value, for values that carry credentials, and the
// scrubbing of reasons worded elsewhere: no password and no user name given
// without a password ever shows. The secrets below are made of "q" and "j",
// letters that no message holds otherwise, so that even a piece of one is
// caught.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "web/api_client.h"
#include "web/http_fetcher.h"
#include "web/proxy.h"
#include "web/url.h"

namespace web {
namespace {

void ExpectNoSecret(const std::string& message) {
  EXPECT_EQ(message.find_first_of("qj"), std::string::npos) << message;
}

TEST(CredentialsTest, ProxyMessagesHideThem) {
  const char* const kProxies[] = {
      "http://puser:qj/jq@proxy.example:8080",
      "http://puser:qj#jq@proxy.example:8080",
      "http://puser:qj%zz@proxy.example:8080",
      "puser:qj%zz@proxy.example:8080",  // no scheme
      "http://qj%zz@proxy.example:8080",
      "http://puser:qjjq@proxy example:8080",
  };
  ParsedUrl url;
  ASSERT_TRUE(ParseUrl("https://github.com/o/r", &url).ok());
  for (const char* proxy : kProxies) {
    SCOPED_TRACE(proxy);
    std::map<std::string, std::string> env = {{"HTTPS_PROXY", proxy}};
    ProxyChoice choice;
    base::Status status = ChooseProxy(
        url, [&env](const char* name) { return env[name]; }, &choice);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.message().starts_with("invalid proxy address "))
        << status.message();
    ExpectNoSecret(status.message());
  }
}

// A value that does not parse at all (a blank or a tab before it, a
// malformed scheme) still hides its password, whichever variable gave it.
TEST(CredentialsTest, ProxyValuesThatDoNotParseHideThem) {
  const char* const kProxies[] = {
      " http://puser:qjjq@proxy.example:8080",
      "\thttp://puser:qjjq@proxy.example:8080",
      "h_p://puser:qjjq@proxy.example:8080",
      "1http://puser:qjjq@proxy.example:8080",
      " puser:qjjq@proxy.example:8080",
      " http://qjjq@proxy.example:8080",
  };
  const struct {
    const char* variable;
    const char* url;
  } kVariables[] = {
      {"HTTPS_PROXY", "https://github.com/o/r"},
      {"https_proxy", "https://github.com/o/r"},
      {"HTTP_PROXY", "http://github.com/o/r"},
      {"http_proxy", "http://github.com/o/r"},
      {"HTTP_PROXY", "https://github.com/o/r"},  // for https too when unset
  };
  for (const auto& v : kVariables) {
    ParsedUrl url;
    ASSERT_TRUE(ParseUrl(v.url, &url).ok());
    for (const char* proxy : kProxies) {
      SCOPED_TRACE(std::string(v.variable) + "=" + proxy);
      std::map<std::string, std::string> env = {{v.variable, proxy}};
      ProxyChoice choice;
      base::Status status = ChooseProxy(
          url, [&env](const char* name) { return env[name]; }, &choice);
      ASSERT_FALSE(status.ok());
      EXPECT_TRUE(status.message().starts_with("invalid proxy address "))
          << status.message();
      ExpectNoSecret(status.message());
    }
  }
}

TEST(CredentialsTest, FetchMessagesHideThem) {
  // Each fails without leaving the machine: a scheme that is not fetched, a
  // refused connection on the loopback, a proxy refused in a CGI
  // environment, and a proxy port that the HTTP client rejects itself.
  const struct {
    const char* url;
    std::map<std::string, std::string> env;
  } kCases[] = {
      {"ftp://qjjq@github.com/o/r", {}},
      {"//user:qjjq@github.com/o/r", {}},
      {"http://qjjq@127.0.0.1:1/o/r", {}},
      {"http://user:qj%2Fjq@127.0.0.1:1/o/r", {}},
      {"http://qjjq@github.com/o/r",
       {{"HTTP_PROXY", "http://127.0.0.1:1"}, {"REQUEST_METHOD", "GET"}}},
      {"http://github.com/o/r",
       {{"HTTP_PROXY", "http://puser:qjjq@127.0.0.1:99999"}}},
      {"http://github.com/o/r", {{"HTTP_PROXY", "http://qjjq@127.0.0.1:1"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    std::map<std::string, std::string> env = c.env;
    auto fetcher =
        MakeHttpFetcher([&env](const char* name) { return env[name]; });
    ParsedUrl url;
    ASSERT_TRUE(ParseUrl(c.url, &url).ok());
    FetchedPage page;
    base::Status fetched = fetcher->Fetch(url, &page);
    ASSERT_EQ(fetched.code<FetchFailure>(), FetchFailure::kRequest);
    EXPECT_TRUE(fetched.message().starts_with("Get \"")) << fetched.message();
    ExpectNoSecret(fetched.message());
  }
}

// The API client's failures through a proxy, before an answer: the token is
// never in them either.
TEST(CredentialsTest, ApiClientMessagesHideThem) {
  const char* const kProxies[] = {
      "http://puser:qjjq@127.0.0.1:99999",
      "http://puser:qjjq@127.0.0.1:1",
      "http://qjjq@127.0.0.1:1",
  };
  for (const char* proxy : kProxies) {
    SCOPED_TRACE(proxy);
    ApiOptions options;
    options.sites.push_back(
        {.address = "https://api.example.invalid/graphql", .token = "qjqj"});
    options.retries = 0;
    options.env = [proxy](const char* name) {
      return std::string(name) == "HTTPS_PROXY" ? proxy : "";
    };
    ApiClient client(options);
    ASSERT_TRUE(client.Start().ok());
    client.Post(1, "{}");
    std::vector<ApiAnswer> done;
    for (int rounds = 0;
         done.empty() && client.Run(std::chrono::milliseconds(100), &done) &&
         rounds < 100;
         ++rounds) {
    }
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].outcome.ok());
    ExpectNoSecret(done[0].outcome.message());
  }
}

TEST(CredentialsTest, ScrubbingKeepsTheRestOfAReason) {
  EXPECT_EQ(ScrubCredentials("Unsupported proxy syntax in "
                             "'http://p:qj%2Fjq@h:99999': bad port",
                             "http://p:qj%2Fjq@h:99999"),
            "Unsupported proxy syntax in 'http://p:***@h:99999': bad port");
  EXPECT_EQ(ScrubCredentials("login qj/jq denied", "http://p:qj%2Fjq@h/"),
            "login *** denied");
  EXPECT_EQ(ScrubCredentials("no user info here", "http://h/"),
            "no user info here");
}

}  // namespace
}  // namespace web

#include "web/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace web {
namespace {

using Env = std::map<std::string, std::string>;

constexpr char kDirect[] = "direct";

// Returns the proxy chosen, kDirect, or "error: <reason>".
std::string Choose(const std::string& value, const Env& env) {
  ParsedUrl url;
  EXPECT_TRUE(ParseUrl(value, &url).ok()) << value;
  ProxyChoice choice;
  base::Status status = ChooseProxy(
      url,
      [&env](const char* name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
      },
      &choice);
  if (!status.ok()) return "error: " + status.message();
  if (choice.direct) {
    EXPECT_EQ(choice.proxy, "");
    return kDirect;
  }
  return choice.proxy;
}

struct ProxyCase {
  const char* name;
  std::string url;
  Env env;
  std::string chosen;
};

TEST(ChooseProxyTest, ReadsTheVariablesUpperCaseFirst) {
  const ProxyCase kCases[] = {
      {"nothing set", "http://github.com/", {}, kDirect},
      {"http",
       "http://github.com/",
       {{"HTTP_PROXY", "http://p:1"}},
       "http://p:1"},
      {"lower case",
       "http://github.com/",
       {{"http_proxy", "http://p:2"}},
       "http://p:2"},
      {"upper wins",
       "http://github.com/",
       {{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}},
       "http://up:1"},
      {"empty upper is unset",
       "http://github.com/",
       {{"HTTP_PROXY", ""}, {"http_proxy", "http://low:1"}},
       "http://low:1"},
      {"https",
       "https://github.com/",
       {{"HTTPS_PROXY", "http://s:1"}, {"HTTP_PROXY", "http://p:1"}},
       "http://s:1"},
      {"https lower",
       "https://github.com/",
       {{"https_proxy", "http://s:2"}},
       "http://s:2"},
      {"https falls back",
       "https://github.com/",
       {{"HTTPS_PROXY", ""}, {"HTTP_PROXY", "http://p:1"}},
       "http://p:1"},
      {"http ignores HTTPS_PROXY",
       "http://github.com/",
       {{"HTTPS_PROXY", "http://s:1"}},
       kDirect},
      {"no scheme means http",
       "http://github.com/",
       {{"HTTP_PROXY", "127.0.0.1:3128"}},
       "http://127.0.0.1:3128"},
      {"host name without scheme",
       "http://github.com/",
       {{"HTTP_PROXY", "proxy.local:3128"}},
       "http://proxy.local:3128"},
      {"other schemes kept",
       "http://github.com/",
       {{"HTTP_PROXY", "socks5://127.0.0.1:1080"}},
       "socks5://127.0.0.1:1080"},
      {"bad value",
       "http://github.com/",
       {{"HTTP_PROXY", "http://p:x/"}},
       "error: invalid proxy address \"http://p:x/\": invalid port \":x\" "
       "after host"},
  };
  for (const ProxyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Choose(c.url, c.env), c.chosen);
  }
}

TEST(ChooseProxyTest, NoProxyAndLoopbackGoDirect) {
  const Env proxy = {{"HTTP_PROXY", "http://p:1"},
                     {"HTTPS_PROXY", "http://s:1"}};
  const struct {
    std::string url;
    std::string no_proxy;
    bool direct;
  } kCases[] = {
      {"http://github.com/", "*", true},
      {"http://github.com/", "github.com", true},
      {"http://GitHub.COM/", " example.org , GITHUB.com ", true},
      {"http://api.github.com/", "github.com", true},
      {"http://notgithub.com/", "github.com", false},
      {"http://github.com/", ".github.com", false},
      {"http://api.github.com/", ".github.com", true},
      {"http://api.github.com/", "*.github.com", true},
      {"http://github.com/", ".com", true},
      {"http://github.com/", "github.com:80", true},
      {"https://github.com/", "github.com:80", false},
      {"https://github.com/", "github.com:443", true},
      {"http://github.com:8080/", "github.com:8080", true},
      {"http://10.1.2.3/", "10.0.0.0/8", true},
      {"http://11.1.2.3/", "10.0.0.0/8", false},
      {"http://10.1.2.3:81/", "10.1.2.3", true},
      {"http://10.1.2.3:81/", "10.1.2.3:80", false},
      {"http://[2001:db8::5]/", "2001:db8::/32", true},
      {"http://[2001:db8::5]/", "[2001:db8::5]:80", true},
      {"http://[2001:db9::5]/", "2001:db8::/32", false},
      {"http://localhost/", "", true},
      {"http://LocalHost:8080/", "", true},
      {"http://127.9.9.9:81/", "", true},
      {"http://[::1]/", "", true},
      {"http://128.0.0.1/", "", false},
      {"http://github.com/", ",,", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url + " NO_PROXY=" + c.no_proxy);
    Env env = proxy;
    env["NO_PROXY"] = c.no_proxy;
    EXPECT_EQ(Choose(c.url, env) == kDirect, c.direct);
  }
  EXPECT_EQ(Choose("http://github.com/",
                   {{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "github.com"}}),
            kDirect);
}

TEST(ChooseProxyTest, RefusesHttpProxyWhenRequestMethodIsSet) {
  const ProxyCase kCases[] = {
      {"http",
       "http://github.com/",
       {{"HTTP_PROXY", "http://p:1"}, {"REQUEST_METHOD", "GET"}},
       "error: refusing to use the HTTP_PROXY value while REQUEST_METHOD is "
       "set"},
      {"lower case too",
       "http://github.com/",
       {{"http_proxy", "http://p:1"}, {"REQUEST_METHOD", "POST"}},
       "error: refusing to use the HTTP_PROXY value while REQUEST_METHOD is "
       "set"},
      {"https fallback",
       "https://github.com/",
       {{"HTTP_PROXY", "http://p:1"}, {"REQUEST_METHOD", "GET"}},
       "error: refusing to use the HTTP_PROXY value while REQUEST_METHOD is "
       "set"},
      {"HTTPS_PROXY allowed",
       "https://github.com/",
       {{"HTTPS_PROXY", "http://s:1"}, {"REQUEST_METHOD", "GET"}},
       "http://s:1"},
      {"empty method",
       "http://github.com/",
       {{"HTTP_PROXY", "http://p:1"}, {"REQUEST_METHOD", ""}},
       "http://p:1"},
      {"bypassed anyway",
       "http://github.com/",
       {{"HTTP_PROXY", "http://p:1"},
        {"REQUEST_METHOD", "GET"},
        {"NO_PROXY", "github.com"}},
       kDirect},
  };
  for (const ProxyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Choose(c.url, c.env), c.chosen);
  }
}

TEST(IsLoopbackAddressTest, OnlyLoopbackLiterals) {
  const struct {
    const char* host;
    bool loopback;
  } kCases[] = {
      {"127.0.0.1", true},   {"127.0.0.1:8080", true},
      {"127.3.4.5:1", true}, {"[::1]", true},
      {"[::1]:443", true},   {"[::ffff:127.0.0.1]", true},
      {"localhost", false},  {"localhost:80", false},
      {"128.0.0.1", false},  {"10.0.0.1", false},
      {"[::2]", false},      {"127.0.0.1.example.com", false},
      {"", false},           {"[::1", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(IsLoopbackAddress(c.host), c.loopback);
  }
}

}  // namespace
}  // namespace web

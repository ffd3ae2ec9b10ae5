#include "web/link_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace web {
namespace {

using M = AnswerMeaning;

TEST(LinkPolicyTest, HostTableThenGlobalThenDefaultsExactCodeBeforeClass) {
  LinkPolicy policy;
  policy.status.codes = {{403, M::kWarn}, {999, M::kOk}};
  policy.status.classes = {{4, M::kError}, {2, M::kWarn}};
  HostPolicy& host = policy.hosts["www.example.org"];
  host.status.codes = {{404, M::kOk}};
  host.status.classes = {{4, M::kWarn}, {9, M::kError}};

  struct Row {
    const char* host;
    long status;
    M meaning;
  };
  const std::vector<Row> rows = {
      // No host table: the global one, exact before class, then defaults.
      {"other.org", 403, M::kWarn},
      {"other.org", 404, M::kError},
      {"other.org", 999, M::kOk},
      {"other.org", 200, M::kWarn},
      {"other.org", 500, M::kError},
      {"other.org", 300, M::kError},
      {"other.org", 102, M::kError},
      // The host's table first, whole: its class beats a global code.
      {"www.example.org", 404, M::kOk},
      {"www.example.org", 403, M::kWarn},
      {"www.example.org", 410, M::kWarn},
      {"www.example.org", 999, M::kError},
      {"www.example.org", 200, M::kWarn},
      {"WWW.Example.ORG:8443", 404, M::kOk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.host) + " " + std::to_string(row.status));
    EXPECT_EQ(policy.Meaning(policy.FindHost(row.host), row.status),
              row.meaning);
  }
  EXPECT_EQ(LinkPolicy().Meaning(nullptr, 204), M::kOk);
  EXPECT_EQ(LinkPolicy().Meaning(nullptr, 429), M::kError);
}

TEST(HostNameTest, DropsPortAndBracketsAndCase) {
  EXPECT_EQ(HostName("Example.ORG"), "example.org");
  EXPECT_EQ(HostName("example.org:8080"), "example.org");
  EXPECT_EQ(HostName("[::1]:80"), "::1");
  EXPECT_EQ(HostName("[FE80::1]"), "fe80::1");
  EXPECT_EQ(LinkPolicy().FindHost("example.org"), nullptr);
}

}  // namespace
}  // namespace web

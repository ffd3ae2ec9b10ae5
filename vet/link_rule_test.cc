#include "vet/link_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "web/link_checker_test_server.h"

namespace vet {
namespace {

std::string Member(const std::string& name, const std::string& url) {
  return "\"" + name +
         "\": {\"Type\": \"T\", \"Method\": \"M\", \"Data\": \"| T/M | [" +
         name + "](" + url + ") | d | a | b |\"}";
}

TEST(CheckLinkRuleTest, OneRequestPerTargetAndAProblemPerEntry) {
  web::TestServer server([](const web::TestRequest& request) {
    web::TestReply reply;
    if (request.target == "/gone") reply.status = 404;
    if (request.target == "/moved") {
      reply.status = 301;
      reply.header.push_back({"Location", "/ok"});
    }
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  std::string base = server.base();
  std::string text =
      "{" + Member("a", base + "/ok") + ",\n" + Member("b", base + "/gone") +
      ",\n" + Member("c", base + "/gone") + ",\n" +
      Member("d", "http://user:secret@" + base.substr(7) + "/moved") +
      ",\n\"e\": 1}";
  Catalogue catalogue;
  LoadEntries(text, &catalogue);
  Report report;
  web::LinkCheckOptions options;
  options.env = [](const char*) { return std::string(); };
  options.timeout_seconds = 10;
  size_t progress_calls = 0;
  ASSERT_TRUE(CheckLinkRule(
                  catalogue, options,
                  [&](const web::LinkProgress&) { ++progress_calls; }, &report)
                  .ok());

  EXPECT_TRUE(report.links_checked);
  EXPECT_EQ(report.links, 3u);
  EXPECT_EQ(report.dead, 1u);
  EXPECT_EQ(report.redirected, 1u);
  EXPECT_GE(progress_calls, 3u);
  report.entries = 5;
  std::string hidden = "http://user:***@" + base.substr(7);
  EXPECT_EQ(TextReport(report),
            "data.json:2:1: \"b\": link: dead: 404 Not Found: " + base +
                "/gone\n"
                "data.json:3:1: \"c\": link: dead: 404 Not Found: " +
                base +
                "/gone\n"
                "data.json:4:1: \"d\": redirect: redirected to " +
                hidden + "/ok: " + hidden +
                "/moved\n"
                "5 entries, 2 problems, 1 warning, 3 links checked\n");
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(report.problems[2].url,
            "http://user:***@" + base.substr(7) + "/moved");
  EXPECT_EQ(report.problems[2].severity, Severity::kWarning);
  int gone = 0;
  for (const web::TestRequest& request : server.requests()) {
    gone += request.target == "/gone";
  }
  EXPECT_EQ(gone, 1);
}

TEST(CheckLinkRuleTest, ScopeChoosesEntriesAndAddsTemplateLinks) {
  web::TestServer server([](const web::TestRequest& request) {
    web::TestReply reply;
    if (request.target == "/gone") reply.status = 404;
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  std::string base = server.base();
  std::string text = "{" + Member("a", base + "/a") + ",\n" +
                     Member("b", base + "/gone") + ",\n" +
                     Member("c", base + "/c") + "}";
  Catalogue catalogue;
  LoadEntries(text, &catalogue);
  LinkScope scope;
  scope.entries = {true, false, true};
  // The first shares its target with entry "c"; the files and the mail
  // address are not requested.
  scope.template_links = {
      {"template/foot.md", {3, 5}, base + "/c"},
      {"template/foot.md", {4, 1}, base + "/gone"},
      {"template/head.md", {1, 1}, "CONTRIBUTING.md"},
      {"template/head.md", {2, 1}, "mailto:a@b.org"},
      {"template/head.md", {2, 9}, "#top"},
  };
  Report report;
  web::LinkCheckOptions options;
  options.env = [](const char*) { return std::string(); };
  options.timeout_seconds = 10;
  ASSERT_TRUE(CheckLinkRule(catalogue, scope, options, nullptr, &report).ok());

  EXPECT_EQ(report.links, 3u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].file, "template/foot.md");
  EXPECT_EQ(report.problems[0].line, 4u);
  EXPECT_EQ(report.problems[0].column, 1u);
  EXPECT_FALSE(report.problems[0].has_entry);
  EXPECT_EQ(report.problems[0].message,
            "dead: 404 Not Found: " + base + "/gone");
  std::vector<std::string> targets;
  for (const web::TestRequest& request : server.requests()) {
    targets.push_back(request.target);
  }
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/a", "/c", "/gone"}));
}

}  // namespace
}  // namespace vet

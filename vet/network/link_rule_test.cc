/*
 * Runs CheckLinkRule against a local test server that records its requests, so that what was
 * reported can be compared with what was really asked. A test writes a small JSON catalogue, loads
 * it, runs the rule and then checks the counts, the problems and the recorded paths. Paths such as
 * /gone or /moved choose the server's reply; others get the default one, which counts as alive.
 * The last test runs the rule twice on one cache, and its second half depends on what the first
 * run stored.
 */
#include "vet/network/link_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "web/link_checker_test_server.h"

namespace vet {
namespace {

// Gives one catalogue member without a line break in it. Joined with ",\n", the n-th member stands
// on line n of the file, which the expected places in the reports rely on.
std::string Member(const std::string& name, const std::string& url) {
  return "\"" + name +
         "\": {\"Type\": \"T\", \"Method\": \"M\", \"Data\": \"| T/M | [" +
         name + "](" + url + ") | d | a | b |\"}";
}

// Five entries make three distinct targets: /ok, /gone (claimed twice) and /moved with
// credentials. Entry "e" is a number instead of an object and so brings no link.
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
  list::LoadedEntries catalogue;
  list::LoadEntries(text, &catalogue, "github.com");
  Report report;
  web::LinkCheckOptions options;
  // Variables looked up through options.env read as empty, so the result does not depend on the
  // machine's environment.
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
  // The rule does not count entries; the number is set by hand for the summary line of the text
  // report.
  report.entries = 5;
  // The server's Location is the relative "/ok", which is resolved against the link asked for and
  // keeps its credentials. The redirect's URL must therefore hide the password as well.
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
  // Entries "b" and "c" both report /gone, yet it was requested once.
  EXPECT_EQ(gone, 1);
}

// Entry "b" is out of scope, so /gone is reached through a template link alone and its problem
// must stand at that link, 4:1 of foot.md, without an entry. The three links are /a, /c and /gone.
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
  list::LoadedEntries catalogue;
  list::LoadEntries(text, &catalogue, "github.com");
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
  // The order in which requests arrive is not part of what is tested.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/a", "/c", "/gone"}));
}

// Only what may serve a later run is kept: no failure, no link that the
// answer did not verify, no excluded link, no credential.
TEST(CheckLinkRuleTest, ReusesYoungVerdictsAndKeepsOnlyWhatHolds) {
  // /broken (503) ends up dead and /limited (429) unverified; neither verdict may be kept, whereas
  // the dead /gone (404) may.
  web::TestServer server([](const web::TestRequest& request) {
    web::TestReply reply;
    if (request.target == "/gone") reply.status = 404;
    if (request.target == "/broken") reply.status = 503;
    if (request.target == "/limited") reply.status = 429;
    return reply;
  });
  ASSERT_NE(server.port(), 0);
  std::string base = server.base();
  // Entries "a" and "d" lead to the same path, but the credentials make them two targets, of which
  // the cache may hold just the first.
  std::string text =
      "{" + Member("a", base + "/ok") + ",\n" + Member("b", base + "/gone") +
      ",\n" + Member("c", base + "/broken") + ",\n" +
      Member("d", "http://u:pw@" + base.substr(7) + "/ok") + ",\n" +
      Member("e", base + "/skipped") + ",\n" + Member("f", base + "/limited") +
      ",\n" + Member("g", base + "/excluded") + "}";
  list::LoadedEntries catalogue;
  list::LoadEntries(text, &catalogue, "github.com");
  LinkScope scope;
  scope.entries = {true, true, true, true, false, true, true};
  web::LinkCheckOptions options;
  options.env = [](const char*) { return std::string(); };
  options.timeout_seconds = 10;
  // Without retries a 503 or 429 takes one request, which the totals of 5 and 8 below count on.
  options.retries = 0;
  options.excluded = [](std::string_view url) {
    return url.ends_with("/excluded");
  };
  ResultCache cache(1767225600, 3600);
  // An earlier verdict of a link excluded since is not taken.
  cache.PutLink(base + "/excluded", web::LinkVerdict());

  Report first;
  ASSERT_TRUE(
      CheckLinkRule(catalogue, scope, options, nullptr, &first, &cache).ok());
  // Seven entries less "e", which is out of scope, leave six targets; less the excluded one, five.
  EXPECT_EQ(first.links, 5u);
  EXPECT_EQ(first.excluded, 1u);
  EXPECT_EQ(first.unverified, 1u);
  EXPECT_EQ(server.requests().size(), 5u);
  EXPECT_NE(cache.FindLink(base + "/ok"), nullptr);
  EXPECT_NE(cache.FindLink(base + "/gone"), nullptr);
  EXPECT_EQ(cache.FindLink(base + "/broken"), nullptr);
  EXPECT_EQ(cache.FindLink(base + "/limited"), nullptr);
  // The search covers the cache's whole text, so the password may stand neither in a key nor in a
  // verdict.
  EXPECT_EQ(cache.Text().find("pw"), std::string::npos);

  Report second;
  ASSERT_TRUE(
      CheckLinkRule(catalogue, scope, options, nullptr, &second, &cache).ok());
  std::vector<web::TestRequest> requests = server.requests();
  // Five requests of the first run and three of the second. This must hold before the indexes 5 to
  // 7 are read.
  ASSERT_EQ(requests.size(), 8u);
  std::multiset<std::string> again = {requests[5].target, requests[6].target,
                                      requests[7].target};
  // /ok is asked again for entry "d", whose link has credentials; the plain /ok and /gone come
  // from the cache.
  EXPECT_EQ(again, (std::multiset<std::string>{"/broken", "/limited", "/ok"}));
  second.entries = first.entries = 7;
  // A verdict from the cache must read exactly like a fresh one, reason included.
  EXPECT_EQ(TextReport(second), TextReport(first));
  EXPECT_EQ(second.dead, 2u);
  EXPECT_EQ(second.excluded, 1u);
}

}  // namespace
}  // namespace vet

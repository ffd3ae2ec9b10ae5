#include "vet/network/cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace vet {
namespace {

constexpr std::time_t kNow = 1767225600;  // 2026-01-01T00:00:00Z
constexpr double kDay = 86400;

web::LinkVerdict Verdict(web::LinkVerdict::State state, int status,
                         std::string reason = "", std::string final_url = "") {
  web::LinkVerdict verdict;
  verdict.state = state;
  verdict.http_status = status;
  verdict.reason = std::move(reason);
  verdict.final_url = std::move(final_url);
  return verdict;
}

TEST(ResultCacheTest, WhatIsKeptReadsBackTheSame) {
  ResultCache written(kNow, kDay);
  written.PutLink("https://example.org/a",
                  Verdict(web::LinkVerdict::State::kAlive, 200));
  written.PutLink("https://example.org/b\"\n",
                  Verdict(web::LinkVerdict::State::kRedirected, 200, "",
                          "https://user:***@example.org/c"));
  written.PutLink(
      "https://example.org/d",
      Verdict(web::LinkVerdict::State::kDead, 404, "404 Not Found"));
  RepoAnswer found;
  found.state = RepoAnswer::State::kFound;
  found.name_with_owner = "Acme/Tool";
  found.archived = true;
  found.pushed_at = "2024-01-01T00:00:00Z";
  found.committed_date = "2023-06-01T00:00:00Z";
  found.reason = "dropped";
  written.PutRepo("acme/tool", found);
  RepoAnswer gone;
  gone.state = RepoAnswer::State::kGone;
  written.PutRepo("x/y", gone);

  // An hour later.
  ResultCache read(kNow + 3600, kDay);
  ASSERT_TRUE(read.Read(written.Text()).ok()) << written.Text();
  EXPECT_EQ(read.Text(), written.Text());
  const web::LinkVerdict* moved = read.FindLink("https://example.org/b\"\n");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->state, web::LinkVerdict::State::kRedirected);
  EXPECT_EQ(moved->final_url, "https://user:***@example.org/c");
  const web::LinkVerdict* dead = read.FindLink("https://example.org/d");
  ASSERT_NE(dead, nullptr);
  EXPECT_EQ(dead->reason, "404 Not Found");
  EXPECT_EQ(dead->http_status, 404);
  EXPECT_EQ(read.FindLink("https://example.org/e"), nullptr);
  found.reason.clear();
  ASSERT_NE(read.FindRepo("acme/tool"), nullptr);
  EXPECT_EQ(*read.FindRepo("acme/tool"), found);
  ASSERT_NE(read.FindRepo("x/y"), nullptr);
  EXPECT_EQ(read.FindRepo("x/y")->state, RepoAnswer::State::kGone);
  EXPECT_EQ(read.FindRepo("Acme/Tool"), nullptr);
}

// What is no verdict on the link is never kept, nor read from a file.
TEST(ResultCacheTest, KeepsOnlyVerdictsThatHold) {
  using State = web::LinkVerdict::State;
  const struct {
    web::LinkVerdict verdict;
    bool kept;
  } kCases[] = {
      {Verdict(State::kAlive, 200), true},
      {Verdict(State::kRedirected, 200, "", "https://example.org/x"), true},
      {Verdict(State::kDead, 404, "404 Not Found"), true},
      {Verdict(State::kDead, 410, "410 Gone"), true},
      {Verdict(State::kDead, 408, "408 Request Timeout"), false},
      {Verdict(State::kDead, 429, "429 Too Many Requests"), false},
      {Verdict(State::kDead, 503, "503 Service Unavailable"), false},
      {Verdict(State::kDead, 0, "connection refused"), false},
      {Verdict(State::kDead, 200, "200 OK"), false},  // the policy's error
      {Verdict(State::kUnverified, 403, "blocked by a bot challenge"), false},
      {Verdict(State::kUnverified, 429, "rate limited"), false},
      {Verdict(State::kUnverified, 403, "403 Forbidden"), false},
      {Verdict(State::kExcluded, 0), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.verdict.reason + " " +
                 std::to_string(c.verdict.http_status));
    EXPECT_EQ(Cacheable(c.verdict), c.kept);
    ResultCache cache(kNow, kDay);
    cache.PutLink("https://example.org/", c.verdict);
    EXPECT_EQ(cache.FindLink("https://example.org/") != nullptr, c.kept);
  }
  ResultCache cache(kNow, kDay);
  EXPECT_FALSE(cache
                   .Read("{\"vet cache\": 1, \"link_basis\": \"\", \"links\": "
                         "{\"https://a/\": {\"fetched\": 1767225600, "
                         "\"state\": \"dead\", \"reason\": \"503\", "
                         "\"status\": 503}}, \"repos\": {}}")
                   .ok());
}

// The link verdicts of another basis are forgotten; the repositories' stay.
TEST(ResultCacheTest, LinkVerdictsHoldForTheirBasis) {
  ResultCache written(kNow, kDay, "basis-1");
  written.PutLink("https://example.org/a",
                  Verdict(web::LinkVerdict::State::kAlive, 200));
  RepoAnswer gone;
  gone.state = RepoAnswer::State::kGone;
  written.PutRepo("x/y", gone);
  for (const char* basis : {"basis-1", "basis-2", ""}) {
    SCOPED_TRACE(basis);
    ResultCache read(kNow, kDay, basis);
    ASSERT_TRUE(read.Read(written.Text()).ok());
    EXPECT_EQ(read.FindLink("https://example.org/a") != nullptr,
              std::string(basis) == "basis-1");
    EXPECT_NE(read.FindRepo("x/y"), nullptr);
  }
}

TEST(ResultCacheTest, OldResultsAreForgotten) {
  ResultCache written(kNow, kDay);
  written.PutLink("https://example.org/a",
                  Verdict(web::LinkVerdict::State::kAlive, 200));
  std::string text = written.Text();
  const struct {
    std::time_t now;
    bool young;
  } kCases[] = {
      {kNow, true},
      {kNow + 86399, true},
      {kNow + 86400, false},
      {kNow - 1, false},  // fetched after now: the clock is not trusted
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.now);
    ResultCache read(c.now, kDay);
    ASSERT_TRUE(read.Read(text).ok());
    EXPECT_EQ(read.FindLink("https://example.org/a") != nullptr, c.young);
    EXPECT_EQ(read.Text().find("example.org") != std::string::npos, c.young);
  }
}

TEST(ResultCacheTest, ABrokenTextIsRefusedWhole) {
  const char* const kTexts[] = {
      "",
      "{\"vet cache\": 1, \"links\": {}",
      "{\"links\": {}, \"repos\": {}}",
      "{\"vet cache\": 2, \"links\": {}, \"repos\": {}}",
      "{\"vet cache\": 1, \"links\": [], \"repos\": {}}",
      "{\"vet cache\": 1, \"links\": {}, \"repos\": {\"a/b\": "
      "{\"fetched\": 1767225600, \"state\": \"found\"}}}",
      "{\"vet cache\": 1, \"links\": {\"https://a/\": {\"fetched\": "
      "1767225600, \"state\": \"alive\", \"status\": 200}, \"https://b/\": "
      "{\"fetched\": \"now\", \"state\": \"alive\", \"status\": 200}}, "
      "\"repos\": {}}",
      "{\"vet cache\": 1, \"links\": {\"https://a/\": {\"fetched\": "
      "1767225600, \"state\": \"unknown\", \"status\": 0}}, \"repos\": {}}",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    ResultCache cache(kNow, kDay);
    EXPECT_FALSE(cache.Read(text).ok());
    EXPECT_EQ(cache.FindLink("https://a/"), nullptr);
  }
}

TEST(LoadCacheTest, AFileThatCannotServeIsAColdStart) {
  test_support::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  ResultCache cache(kNow, kDay);
  bool replaceable = false;
  // A missing file is the first run's: a cold start without a word.
  EXPECT_TRUE(LoadCache(dir / "missing.json", &cache, &replaceable).ok());
  EXPECT_TRUE(replaceable);
  base::Status loaded = LoadCache(dir.path(), &cache, &replaceable);
  EXPECT_EQ(loaded.message(),
            "cannot be read: not a regular file; every result is fetched "
            "again");
  EXPECT_EQ(loaded.code<CacheFault>(), CacheFault::kUnreadable);
  EXPECT_FALSE(replaceable);
  test_support::WriteFile(dir / "broken.json", "{\"vet cache\": 1,\n x");
  loaded = LoadCache(dir / "broken.json", &cache, &replaceable);
  EXPECT_EQ(loaded.message(),
            "is not a cache file of vet (2:2: expected a member name after "
            "\",\"); every result is fetched again");
  EXPECT_EQ(loaded.code<CacheFault>(), CacheFault::kNotCache);
  EXPECT_TRUE(replaceable);  // begins as vet's own: cut short

  cache.PutLink("https://example.org/",
                Verdict(web::LinkVerdict::State::kAlive, 200));
  ASSERT_TRUE(SaveCache(dir / "cache.json", cache).ok());
  ResultCache again(kNow, kDay);
  ASSERT_TRUE(LoadCache(dir / "cache.json", &again, &replaceable).ok());
  EXPECT_TRUE(replaceable);
  EXPECT_NE(again.FindLink("https://example.org/"), nullptr);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"broken.json", "cache.json"}));
}

TEST(LoadCacheTest, OnlyWhatBeginsAsVetsOwnMayBeReplaced) {
  test_support::ScratchDir dir;
  const char* foreign[] = {
      "{\"Tools\": {\"Type\": \"a\", \"Data\": \"b\", \"Method\": \"c\"}}",
      "{\"vet cache\": 2, \"links\": {}, \"repos\": {}}",
      "",
      "{\"vet",
  };
  for (const char* text : foreign) {
    SCOPED_TRACE(text);
    test_support::WriteFile(dir / "file", text);
    ResultCache cache(kNow, kDay);
    bool replaceable = true;
    EXPECT_FALSE(LoadCache(dir / "file", &cache, &replaceable).ok());
    EXPECT_FALSE(replaceable);
  }
}

TEST(LoadCacheTest, ALinkIsNeitherReadNorWrittenThrough) {
  test_support::ScratchDir dir;
  ResultCache cache(kNow, kDay);
  cache.PutLink("https://example.org/",
                Verdict(web::LinkVerdict::State::kAlive, 200));
  ASSERT_TRUE(SaveCache(dir / "real.json", cache).ok());
  std::string real = test_support::ReadFile(dir / "real.json");
  ASSERT_EQ(::symlink("real.json", (dir / "link.json").c_str()), 0);
  ResultCache again(kNow, kDay);
  bool replaceable = true;
  base::Status loaded = LoadCache(dir / "link.json", &again, &replaceable);
  EXPECT_FALSE(replaceable);
  EXPECT_EQ(loaded.message(),
            "is not a cache file of vet (a symbolic link); every result is "
            "fetched again");
  EXPECT_EQ(loaded.code<CacheFault>(), CacheFault::kNotCache);
  EXPECT_EQ(again.FindLink("https://example.org/"), nullptr);
  ResultCache other(kNow, kDay);
  EXPECT_EQ(SaveCache(dir / "link.json", other).code<CacheFault>(),
            CacheFault::kNotCache);
  EXPECT_EQ(test_support::ReadFile(dir / "real.json"), real);
}

// A cache that cannot be written is told as ReplaceFile tells it, and
// leaves nothing behind.
TEST(SaveCacheTest, AFileThatCannotBeWrittenIsToldAndLeftAlone) {
  test_support::ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "a-directory").c_str(), 0700), 0);
  ResultCache cache(kNow, kDay);
  cache.PutLink("https://example.org/",
                Verdict(web::LinkVerdict::State::kAlive, 200));
  const struct {
    std::string name;
    const char* failure;
  } kCases[] = {
      {"missing/cache.json", "no such file or directory"},
      {"a-directory", "is a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    base::Status saved = SaveCache(dir / c.name, cache);
    EXPECT_EQ(saved.message(), "open " + (dir / c.name) + ": " + c.failure);
  }
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a-directory"}));
}

TEST(LinkVerdictBasisTest, ChangesWithWhatJudgesAnAnswerOnly) {
  web::LinkCheckOptions options;
  options.user_agent = "vet/1";
  std::string plain = LinkVerdictBasis(options);
  EXPECT_EQ(plain.size(), 16u);
  // Jobs, timeouts, retries and header values judge no answer.
  web::LinkCheckOptions same = options;
  same.jobs = 3;
  same.timeout_seconds = 1;
  same.retries = 5;
  EXPECT_EQ(LinkVerdictBasis(same), plain);
  web::LinkCheckOptions status = options;
  status.policy.status.codes[403] = web::AnswerMeaning::kWarn;
  web::LinkCheckOptions host = options;
  host.policy.hosts["a.org"].status.classes[4] = web::AnswerMeaning::kOk;
  web::LinkCheckOptions agent = options;
  agent.user_agent = "vet/2";
  web::LinkCheckOptions header = options;
  header.policy.hosts["a.org"].headers = {{"Cookie", "secret"}};
  web::LinkCheckOptions other_value = header;
  other_value.policy.hosts["a.org"].headers = {{"Cookie", "other"}};
  std::set<std::string> bases = {
      plain, LinkVerdictBasis(status), LinkVerdictBasis(host),
      LinkVerdictBasis(agent), LinkVerdictBasis(header)};
  EXPECT_EQ(bases.size(), 5u);
  EXPECT_EQ(LinkVerdictBasis(other_value), LinkVerdictBasis(header));
}

}  // namespace
}  // namespace vet

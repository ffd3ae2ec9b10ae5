#include "enlist/dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/byte_source.h"
#include "tests/support/test_support.h"
#include "web/page_fetcher.h"

namespace enlist {
namespace {

namespace fs = std::filesystem;

constexpr char kGrey[] =
    "|![](https://badges.test/static/v1?label=\\u0026message=it's%20not%20"
    "github\\u0026color=gray)";

// Serves one canned result and records what it was asked.
struct FakeFetcherLog {
  std::vector<std::string> urls;
  int made = 0;
  int destroyed = 0;
};

class FakeFetcher : public web::PageFetcher {
 public:
  FakeFetcher(web::FetchResult result, FakeFetcherLog* log)
      : result_(std::move(result)), log_(log) {}
  ~FakeFetcher() override { ++log_->destroyed; }
  web::FetchResult Fetch(const std::string& url) override {
    log_->urls.push_back(url);
    return result_;
  }

 private:
  web::FetchResult result_;
  FakeFetcherLog* log_;
};

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Each test runs in a scratch directory of its own.
class DialogueTest : public testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    ASSERT_FALSE(dir_.path().empty());
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_dir_); }

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  RunResult Run(std::vector<std::string> args, const std::string& answers) {
    catalog::StringByteSource input(answers);
    std::ostringstream out, err;
    DialogueIo io;
    io.input = &input;
    io.out = &out;
    io.err = &err;
    io.make_fetcher = [this]() -> std::unique_ptr<web::PageFetcher> {
      ++log_.made;
      return std::make_unique<FakeFetcher>(page_, &log_);
    };
    io.code_host = "github.com";
    io.badge_base = "https://badges.test";
    args.insert(args.begin(), "enlist");
    int status = RunEnlist(args, io);
    return {status, out.str(), err.str()};
  }

  web::FetchResult page_;
  FakeFetcherLog log_;

 private:
  fs::path old_dir_;
  catalog_test::ScratchDir dir_;
};

TEST_F(DialogueTest, ManualEntryIsAskedShownAndStored) {
  Write("type.lst", "a\nb\nc\n");
  RunResult r = Run({"-url", "https://user:tok@example.org/x", "-isFirst"},
                    "name\r\n desc \n1\nXSS\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "[+] What is name?\n"
            "[+] Input Description?\n"
            "Successfully Opened type.lst\n"
            "[0] a\n[1] b\n[2] c\n"
            "What is type?\n"
            "b\n"
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            "open data.json: no such file or directory\n"
            "| Type | Name | Description | Popularity | Language |\n"
            "| ---------- | :---------- | :----------: | :----------: | "
            ":----------: |\n");
  EXPECT_EQ(
      Read("data.json"),
      std::string("{\n \"name\": {\n  \"Type\": \"b\",\n  \"Data\": "
                  "\"| b/XSS  | [name](https://example.org/x) |   desc ") +
          kGrey + kGrey + "\",\n  \"Method\": \"XSS\"\n }\n}");
  EXPECT_EQ(log_.made, 0);
}

TEST_F(DialogueTest, MissingTypeListGivesAnEmptyTypeWhateverTheNumber) {
  RunResult r = Run({"-url="}, "n\nd\n0\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "[+] What is name?\n"
            "[+] Input Description?\n"
            "open type.lst: no such file or directory\n"
            "What is type?\n"
            "\n"
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            "open data.json: no such file or directory\n");
  EXPECT_NE(Read("data.json").find("\"Data\": \"| /M  | [n]() |  d|"),
            std::string::npos);
}

TEST_F(DialogueTest, EndOfInputAtEveryPromptStillStores) {
  Write("type.lst", "only\n");
  RunResult r = Run({"-isFirst=false"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "[+] What is name?\n"
            "[+] Input Description?\n"
            "Successfully Opened type.lst\n"
            "[0] only\n"
            "What is type?\n"
            "only\n"
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            "open data.json: no such file or directory\n");
  EXPECT_NE(Read("data.json").find("\"\": {\n  \"Type\": \"only\""),
            std::string::npos);
}

TEST_F(DialogueTest, CommandLineStopsBeforeAnythingElse) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_first_line;
  };
  const Case cases[] = {
      {{}, 0, "Usage of enlist:"},
      {{"https://example.org"}, 0, "Usage of enlist:"},
      {{"-h"}, 2, "Usage of enlist:"},
      {{"-url=x", "-nope"}, 2, "flag provided but not defined: -nope"},
  };
  Write("type.lst", "a\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err_first_line);
    RunResult r = Run(c.args, "n\nd\n0\nm\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err_first_line);
    EXPECT_FALSE(fs::exists("data.json"));
  }
}

TEST_F(DialogueTest, RefusedCatalogueAsksNothing) {
  Write("data.json", "[1, 2]");
  RunResult r = Run({"-url", "https://example.org"}, "n\nd\n0\nm\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("enlist: ", 0), 0u) << r.err;
  EXPECT_EQ(Read("data.json"), "[1, 2]");
}

TEST_F(DialogueTest, RepositoryPageTakesNameAndDescriptionFromThePage) {
  Write("type.lst", "a\nb\nc\n");
  page_.body = "<title>GitHub - owner/repo: A tool: more</title>";
  RunResult r =
      Run({"-url", "https://github.com/owner/repo/tree/main"}, "2 XSS\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Successfully Opened type.lst\n"
            "[0] a\n[1] b\n[2] c\n"
            "[+] What is type?\n"
            "c\n"
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            "open data.json: no such file or directory\n");
  EXPECT_EQ(log_.urls, std::vector<std::string>{
                           "https://github.com/owner/repo/tree/main"});
  EXPECT_EQ(log_.destroyed, 1);
  EXPECT_EQ(Read("data.json"),
            "{\n \"repo\": {\n  \"Type\": \"c\",\n  \"Data\": \"| c/XSS | "
            "[repo](https://github.com/owner/repo/tree/main) | A tool | "
            "![](https://badges.test/github/stars/owner/repo/tree/main) | "
            "![](https://badges.test/github/languages/top/owner/repo/tree/"
            "main) |\",\n  \"Method\": \"XSS\"\n }\n}");
}

TEST_F(DialogueTest, DescriptionPromptReadsFromTheSameAnswers) {
  Write("type.lst", "a\nb\n");
  page_.body = "<title>No colon here</title>";
  RunResult r = Run({"-url=https://github.com/o/r"}, "typed desc\n1\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "[+] Don't have descriptions / input description\n"
            "Successfully Opened type.lst\n"
            "[0] a\n[1] b\n"
            "[+] What is type?\n"
            "b\n"
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            "open data.json: no such file or directory\n");
  EXPECT_NE(Read("data.json")
                .find("\"Data\": \"| b/M | [r](https://github.com/o/r) | "
                      "typed desc | "),
            std::string::npos);
}

TEST_F(DialogueTest, RepositoryAbortsStoreNothing) {
  struct Case {
    const char* name;
    std::string url;
    web::FetchResult::Outcome outcome;
    std::string error;
    std::string want_err;
    int want_made;
  };
  const Case cases[] = {
      {"no repository in the path", "https://github.com/owner",
       web::FetchResult::Outcome::kOk, "",
       "enlist: \"https://github.com/owner\" names no repository\n", 0},
      {"failed request", "https://github.com/o/r",
       web::FetchResult::Outcome::kRequestFailed,
       "Get \"https://github.com/o/r\": connection refused",
       "Get \"https://github.com/o/r\": connection refused\n", 1},
      {"unreadable body", "https://github.com/o/r",
       web::FetchResult::Outcome::kBodyFailed, "", "Fail to parse html\n", 1},
      {"not a URL", "http://github.com/%zz", web::FetchResult::Outcome::kOk, "",
       "parse \"http://github.com/%zz\": invalid URL escape \"%zz\"\n", 0},
  };
  Write("type.lst", "a\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_ = {};
    page_ = {};
    page_.outcome = c.outcome;
    page_.error = c.error;
    RunResult r = Run({"-url", c.url}, "0\nm\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.want_err);
    EXPECT_EQ(log_.made, c.want_made);
    EXPECT_EQ(log_.destroyed, c.want_made);
    EXPECT_FALSE(fs::exists("data.json"));
  }
}

}  // namespace
}  // namespace enlist

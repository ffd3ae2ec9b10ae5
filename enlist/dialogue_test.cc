#include "enlist/dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "base/status.h"
#include "enlist/terminal_input.h"
#include "tests/support/test_support.h"
#include "web/page_fetcher.h"

namespace enlist {
namespace {

namespace fs = std::filesystem;

constexpr char kGrey[] =
    "|![](https://badges.test/static/v1?label=\\u0026message=it's%20not%20"
    "github\\u0026color=gray)";

// What the fake fetcher answers: the status, and the page it gives.
struct CannedPage {
  base::Status status;
  std::string body;
  long http_status = 200;
  std::string status_text = "200 OK";
};

// Serves one canned result and records what it was asked.
struct FakeFetcherLog {
  std::vector<std::string> urls;
  int made = 0;
  int destroyed = 0;
};

class FakeFetcher : public web::PageFetcher {
 public:
  FakeFetcher(CannedPage result, FakeFetcherLog* log)
      : result_(std::move(result)), log_(log) {}
  ~FakeFetcher() override { ++log_->destroyed; }
  base::Status Fetch(const web::ParsedUrl& url,
                     web::FetchedPage* page) override {
    log_->urls.push_back(url.value);
    page->status = result_.http_status;
    page->status_text = result_.status_text;
    page->body = result_.body;
    return result_.status;
  }

 private:
  CannedPage result_;
  FakeFetcherLog* log_;
};

struct RunResult {
  int status;
  std::string out;
  std::string err;
  std::string unread;  // what the run left of the answers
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
    base::StringByteSource input(answers);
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
    std::string unread(answers.size() + 1, '\0');
    ssize_t left = input.Read(unread.data(), unread.size());
    unread.resize(left > 0 ? static_cast<size_t>(left) : 0);
    return {status, out.str(), err.str(), unread};
  }

  CannedPage page_;
  FakeFetcherLog log_;

 private:
  fs::path old_dir_;
  test_support::ScratchDir dir_;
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
            "[repo](https://github.com/owner/repo/tree/main) | A tool: more | "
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
    base::Status fetched;
    std::string want_err;
    int want_made;
  };
  const Case cases[] = {
      {"failed request", "https://github.com/o/r",
       base::Status::Error("Get \"https://github.com/o/r\": connection refused",
                           web::FetchFailure::kRequest),
       "Get \"https://github.com/o/r\": connection refused\n", 1},
      {"unreadable body", "https://github.com/o/r",
       base::Status::Error(
           "Get \"https://github.com/o/r\": failed to read the body",
           web::FetchFailure::kBody),
       "Fail to parse html\n", 1},
      {"not a URL", "http://github.com/%zz", base::Status::Ok(),
       "parse \"http://github.com/%zz\": invalid URL escape \"%zz\"\n", 0},
  };
  Write("type.lst", "a\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_ = {};
    page_ = {};
    page_.status = c.fetched;
    RunResult r = Run({"-url", c.url}, "0\nm\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.want_err);
    EXPECT_EQ(log_.made, c.want_made);
    EXPECT_EQ(log_.destroyed, c.want_made);
    EXPECT_FALSE(fs::exists("data.json"));
  }
}

// Every answer given as an option: no prompt, nothing read, no page fetched.
TEST_F(DialogueTest, AnswersGivenAsOptionsAreNeitherAskedNorRead) {
  Write("type.lst", "a\nb\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string row;
  } kCases[] = {
      {"manual",
       {"-url=https://example.org/x", "-name=n", "-desc=d", "-type=b",
        "-method=M"},
       std::string("| b/M  | [n](https://example.org/x) |  d") + kGrey + kGrey},
      {"repository, offline",
       {"-url=https://github.com/o/r", "-desc=d", "-type=b", "-method=M"},
       "| b/M | [r](https://github.com/o/r) | d | "
       "![](https://badges.test/github/stars/o/r) | "
       "![](https://badges.test/github/languages/top/o/r) |"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove("data.json");
    log_ = {};
    RunResult r = Run(c.args, "never read\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Successfully Opened type.lst\n"
              "open data.json: no such file or directory\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.unread, "never read\n");
    EXPECT_EQ(log_.made, 0);
    EXPECT_NE(Read("data.json").find(c.row), std::string::npos)
        << Read("data.json");
  }
}

// A code-host page that names no repository is entered as any other page.
TEST_F(DialogueTest, OrganisationPagesTakeTheManualBranch) {
  Write("type.lst", "a\n");
  for (std::string url :
       {"https://github.com/traccar", "https://github.com/traccar/",
        "https://github.com", "https://github.com/owner//repo",
        "https://github.com/cozy/"}) {
    SCOPED_TRACE(url);
    fs::remove("data.json");
    log_ = {};
    RunResult r = Run({"-url", url}, "org\nits page\n0\nM\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[+] What is name?\n"
              "[+] Input Description?\n"
              "Successfully Opened type.lst\n"
              "[0] a\n"
              "What is type?\n"
              "a\n"
              "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
              "open data.json: no such file or directory\n");
    EXPECT_EQ(log_.made, 0);
    EXPECT_NE(Read("data.json")
                  .find("\"| a/M  | [org](" + url + ") |  its page" + kGrey),
              std::string::npos)
        << Read("data.json");
  }
  // Never the empty name: an empty answer ends the run before the next
  // prompt.
  fs::remove("data.json");
  RunResult r = Run({"-url", "https://github.com/cozy/"}, "\nd\n0\nM\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "[+] What is name?\n");
  EXPECT_EQ(r.err,
            "enlist: \"https://github.com/cozy/\" names no repository, so "
            "the entry needs a name: type one at the prompt or give it with "
            "-name\n");
  EXPECT_FALSE(fs::exists("data.json"));
}

// The entry under a name taken from the path, and what a store replaced.
TEST_F(DialogueTest, AnotherToolUnderTheNameIsRefusedOrNamed) {
  Write("type.lst", "a\n");
  const std::string other =
      "{\"server\": {\"Type\": \"a\", \"Method\": \"M\", \"Data\": \"| a/M | "
      "[server](https://u:pw@github.com/bitwarden/server) | x |\"}}";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  } kCases[] = {
      {"a name from the path",
       {"-url=https://github.com/gotify/server", "-desc=d"},
       2,
       "enlist: \"server\" already links "
       "https://u:***@github.com/bitwarden/server; give this entry its own "
       "name with -name, or -name server to replace it\n"},
      {"the same link as the code host compares it",
       {"-url=https://github.com/BitWarden/server.git/", "-desc=d"},
       0,
       ""},
      {"another page of the same repository",
       {"-url=https://github.com/bitwarden/server/tree/main", "-desc=d"},
       0,
       "enlist: replaced \"server\", which linked "
       "https://u:***@github.com/bitwarden/server\n"},
      {"a name given",
       {"-url=https://github.com/gotify/server", "-desc=d", "-name=server"},
       0,
       "enlist: replaced \"server\", which linked "
       "https://u:***@github.com/bitwarden/server\n"},
      {"a name typed",
       {"-url=https://example.org/server"},
       0,
       "enlist: replaced \"server\", which linked "
       "https://u:***@github.com/bitwarden/server\n"},
      {"the same link",
       {"-url=https://github.com/bitwarden/server#x", "-desc=d"},
       0,
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Write("data.json", other);
    RunResult r = Run(c.args, "server\nd\n0\nM\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      EXPECT_NE(Read("data.json").find("\"Type\": \"a\""), std::string::npos);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(Read("data.json"), other);
    }
  }
}

TEST_F(DialogueTest, RemovalAndVersionAskNothing) {
  Write("data.json",
        "{\"a b\": {\"Type\": \"t\", \"Data\": \"| row |\", \"Method\": "
        "\"m\"}}");
  RunResult r = Run({"-remove", "a b"}, "never read\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[+] Removed \"a b\"\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Read("data.json"), "{}");

  r = Run({"-remove", "a\tb"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "enlist: no entry \"a\\tb\" in data.json\n");
  EXPECT_EQ(Read("data.json"), "{}");

  r = Run({"--version"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "enlist 1.3.0\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DialogueTest, AGivenTypeMustBeInTheTypeList) {
  Write("type.lst", "Scanner\n\xff\n");
  RunResult r = Run({"-url=u", "-type", "scanner"}, "n\nd\nM\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Successfully Opened type.lst\n");
  EXPECT_EQ(r.err, "enlist: type \"scanner\" is not in type.lst\n");
  EXPECT_FALSE(fs::exists("data.json"));

  // Given, it answers the type prompt alone; the others are asked.
  r = Run({"-url=u", "-type", "\xff"}, "n\nd\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Successfully Opened type.lst\n"
            "[+] What is name?\n"
            "[+] Input Description?\n"
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?\n"
            "open data.json: no such file or directory\n");
  EXPECT_NE(Read("data.json").find("\"Method\": \"M\""), std::string::npos);
}

TEST_F(DialogueTest, AnAnswerLongerThanTheLimitEndsTheRun) {
  const std::string huge(TerminalInput::kMaxAnswerSize + 1, 'y');
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
  } kCases[] = {
      {"name", {"-url=u"}, huge},
      {"description", {"-url=u", "-name=n"}, huge + "\n"},
      {"type number",
       {"-url=u", "-name=n", "-desc=d"},
       std::string(TerminalInput::kMaxAnswerSize + 1, '1')},
      {"method", {"-url=u", "-name=n", "-desc=d", "-type=a"}, huge},
  };
  Write("type.lst", "a\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run(c.args, c.answers);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "enlist: answer too long\n");
    EXPECT_FALSE(fs::exists("data.json"));
  }
}

}  // namespace
}  // namespace enlist

#include "enlist/lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_source.h"

namespace enlist {
namespace {

TEST(ClassifyUrlTest, RejectsValuesThatAreNoUrl) {
  const struct {
    std::string value;
    std::string message;
  } kCases[] = {
      {"http://github.com/a\nb",
       "parse \"http://github.com/a\\nb\": invalid control character in URL"},
      {std::string("http://x/\x7f"),
       "parse \"http://x/\\x7f\": invalid control character in URL"},
      {"http://github.com/%zz",
       "parse \"http://github.com/%zz\": invalid URL escape \"%zz\""},
      {"http://github.com/a%2",
       "parse \"http://github.com/a%2\": invalid URL "
       "escape \"%2\""},
      {"http://github.com/#%g0",
       "parse \"http://github.com/#%g0\": invalid URL escape \"%g0\""},
      {"http://github.com:80x/",
       "parse \"http://github.com:80x/\": invalid port \":80x\" after host"},
      {"http://[::1/", "parse \"http://[::1/\": missing ']' in host"},
      {"http://git hub.com/",
       "parse \"http://git hub.com/\": invalid character \" \" in host name"},
      {"http://github%2ecom/",
       "parse \"http://github%2ecom/\": invalid URL escape \"%2e\""},
      {"http://a b@github.com/",
       "parse \"http://***@github.com/\": invalid userinfo"},
      {"://github.com/o/r",
       "parse \"://github.com/o/r\": missing protocol scheme"},
      {"1http://github.com/o/r",
       "parse \"1http://github.com/o/r\": first "
       "path segment in URL cannot contain colon"},
      {"git_hub.com:443/owner/repo",
       "parse \"git_hub.com:443/owner/repo\": first path segment in URL "
       "cannot contain colon"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    Classification result;
    base::Status status = ClassifyUrl(c.value, "github.com", &result);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.message);
    EXPECT_FALSE(result.repository_page);
  }
}

TEST(ClassifyUrlTest, HostMustEqualTheCodeHostByteForByte) {
  const struct {
    std::string value;
    bool repository_page;
  } kCases[] = {
      {"https://github.com/owner/repo", true},
      {"HTTPS://github.com/owner/repo", true},
      {"ftp://github.com/owner/repo", true},
      {"http://user:pw@github.com/owner/repo", true},
      {"//github.com/owner/repo", true},
      {"https://github.com", true},
      {"https://GitHub.com/owner/repo", false},
      {"https://github.com:443/owner/repo", false},
      {"https://github.com./owner/repo", false},
      {"https://www.github.com/owner/repo", false},
      {"github.com/owner/repo", false},
      {"", false},
      {"https://gitlab.com/owner/repo", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    Classification result;
    base::Status status = ClassifyUrl(c.value, "github.com", &result);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(result.repository_page, c.repository_page);
  }
}

TEST(RepositoryNameTest, TakesTheThirdPieceOfTheDecodedPath) {
  const struct {
    std::string url;
    std::optional<std::string> name;
  } kCases[] = {
      {"https://github.com/owner/repo", "repo"},
      {"https://github.com/owner/repo/", "repo"},
      {"https://github.com/owner/repo/tree/main/docs", "repo"},
      {"https://github.com/owner//repo", std::nullopt},
      {"https://github.com/owner/re%70o", "repo"},
      {"https://github.com/owner/a%2Fb", "a"},
      {"https://github.com/owner/repo?tab=readme#top", "repo"},
      {"https://github.com/owner/", std::nullopt},
      {"https://github.com/owner", std::nullopt},
      {"https://github.com/", std::nullopt},
      {"https://github.com", std::nullopt},
      {"https://github.com?x=/a/b", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    Classification classified;
    ASSERT_TRUE(ClassifyUrl(c.url, "github.com", &classified).ok());
    EXPECT_EQ(RepositoryName(classified.url), c.name);
  }
}

// What the fake fetcher answers: the status, and the page it gives.
struct CannedPage {
  base::Status status;
  std::string body;
  long http_status = 200;
  std::string status_text = "200 OK";
};

class FakeFetcher : public web::PageFetcher {
 public:
  explicit FakeFetcher(CannedPage result) : result_(std::move(result)) {}
  base::Status Fetch(const web::ParsedUrl& url,
                     web::FetchedPage* page) override {
    urls.push_back(url.value);
    page->status = result_.http_status;
    page->status_text = result_.status_text;
    page->body = result_.body;
    return result_.status;
  }
  std::vector<std::string> urls;

 private:
  CannedPage result_;
};

CannedPage Page(std::string body) {
  return {base::Status::Ok(), std::move(body), 200, "200 OK"};
}

// What PageDescription gave.
struct Description {
  base::Status status;
  std::string text;
};

struct Outcome {
  Description description;
  std::string out;
  std::string err;
  std::string left_over;  // what the shared reader still gives afterwards
};

Outcome Describe(CannedPage fetched, std::string input = "") {
  FakeFetcher fetcher(std::move(fetched));
  base::StringByteSource source(std::move(input));
  TerminalInput in(&source);
  std::ostringstream out;
  std::ostringstream err;
  Outcome run;
  web::ParsedUrl url;
  EXPECT_TRUE(web::ParseUrl("https://u:p@github.com/o/r#x", &url).ok());
  run.description.status =
      PageDescription(url, fetcher, in, out, cli::Messages("enlist", err),
                      &run.description.text);
  EXPECT_EQ(fetcher.urls,
            std::vector<std::string>{"https://u:p@github.com/o/r#x"});
  run.out = out.str();
  run.err = err.str();
  run.left_over = in.ReadLine();
  return run;
}

constexpr char kPrompt[] = "[+] Don't have descriptions / input description\n";

TEST(PageDescriptionTest, CutsTheDescriptionOutOfTheTitle) {
  const struct {
    std::string title;
    std::string description;
  } kCases[] = {
      {"GitHub - owner/repo: A scanner", "A scanner"},
      {"x: y: z", "y: z"},
      {"w: x: y: z", "x: y: z"},
      {"GitHub - junegunn/fzf: :cherry_blossom: A command-line fuzzy finder",
       ":cherry_blossom: A command-line fuzzy finder"},
      {"x: : z", ": z"},
      {"ends with: ", ""},
      {"two at the end: : ", ": "},
      {": leading", "leading"},
      {"a:b:: c", "c"},
      {"tom &amp; jerry: cat &amp; mouse", "cat & mouse"},
      {"\r\n  owner: spaced \r\n line\t: rest", "spaced \n line\t: rest"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    Outcome run = Describe(Page("<title>" + c.title + "</title>"), "unread\n");
    EXPECT_TRUE(run.description.status.ok());
    EXPECT_EQ(run.description.text, c.description);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.left_over, "unread");
  }
}

TEST(PageDescriptionTest, AsksWhenTheTitleHasNoSeparator) {
  const struct {
    std::string title;
    std::string input;
    std::string description;
  } kCases[] = {
      {"Just a name", "typed\r\nnext\n", "typed"},
      {"colon:without blank", "  spaced  \n", "  spaced  "},
      {"", "for an empty title\n", "for an empty title"},
      {"no line end", "partial", "partial"},
      {"end of input", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    Outcome run = Describe(Page("<title>" + c.title + "</title>"), c.input);
    EXPECT_TRUE(run.description.status.ok());
    EXPECT_EQ(run.description.text, c.description);
    EXPECT_EQ(run.out, kPrompt);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Describe(Page("<title>t</title>"), "a\nb\n").left_over, "b");
}

TEST(PageDescriptionTest, AnErrorPageIsReadAfterALineAboutIt) {
  const struct {
    long status;
    std::string text;
    std::string err;
  } kCases[] = {
      {200, "200 OK", ""},
      {204, "204 No Content", ""},
      {299, "HTTP 299", ""},
      {404, "404 Not Found",
       "enlist: the page answered 404 Not Found; check the URL\n"},
      {500, "500 Internal Server Error",
       "enlist: the page answered 500 Internal Server Error; check the "
       "URL\n"},
      {199, "HTTP 199", "enlist: the page answered HTTP 199; check the URL\n"},
      {300, "HTTP 300", "enlist: the page answered HTTP 300; check the URL\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status);
    CannedPage page = Page("<title>Page not found: GitHub</title>");
    page.http_status = c.status;
    page.status_text = c.text;
    Outcome run = Describe(page, "unread\n");
    EXPECT_TRUE(run.description.status.ok());
    EXPECT_EQ(run.description.text, "GitHub");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.left_over, "unread");
  }
}

TEST(PageDescriptionTest, PageWithoutTitleGivesThePlaceholder) {
  Outcome run = Describe(Page("<html><body><noscript><title>t: x</title>"
                              "</noscript></body></html>"),
                         "unread\n");
  EXPECT_TRUE(run.description.status.ok());
  EXPECT_EQ(run.description.text, "asdf");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Fail to get HTML title\n");
  EXPECT_EQ(run.left_over, "unread");
}

TEST(PageDescriptionTest, FetchFailuresAbort) {
  CannedPage request_failed;
  request_failed.status =
      base::Status::Error("Get \"https://u:***@github.com/o/r#x\": refused",
                          web::FetchFailure::kRequest);
  CannedPage body_failed;
  body_failed.status = base::Status::Error(
      "Get \"https://u:***@github.com/o/r#x\": failed to read the body",
      web::FetchFailure::kBody);
  body_failed.body = "<title>partial: page</title>";

  Outcome run = Describe(request_failed);
  EXPECT_FALSE(run.description.status.ok());
  EXPECT_EQ(run.description.status.message(), request_failed.status.message());
  EXPECT_EQ(run.out + run.err, "");

  run = Describe(body_failed);
  EXPECT_FALSE(run.description.status.ok());
  EXPECT_EQ(run.description.status.message(), "Fail to parse html");
  EXPECT_EQ(run.out + run.err, "");

  // A page that the title search cannot read aborts the same way.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  run = Describe(Page(deep + "<title>deep: page</title>"), "unread\n");
  EXPECT_FALSE(run.description.status.ok());
  EXPECT_EQ(run.description.status.message(), "Fail to parse html");
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(run.left_over, "unread");
}

}  // namespace
}  // namespace enlist

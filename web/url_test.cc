#include "web/url.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

struct SplitCase {
  std::string value;
  std::string scheme;
  std::string user_info;
  std::string host;
  std::string path;
  std::string raw_path;
  std::string query;
  std::string fragment;
};

TEST(ParseUrlTest, SplitsTheComponents) {
  const SplitCase kCases[] = {
      {"", "", "", "", "", "", "", ""},
      {"https://github.com/owner/repo", "https", "", "github.com",
       "/owner/repo", "/owner/repo", "", ""},
      {"HtTpS://GitHub.com:443/o/r", "https", "", "GitHub.com:443", "/o/r",
       "/o/r", "", ""},
      // The last "@" ends the user info; "+" stays, "%2F" decodes.
      {"http://a@b:p%40ss@github.com/re%70o/x%2Fy+z?q=%zz&r#frag%20x", "http",
       "a@b:p%40ss", "github.com", "/repo/x/y+z", "/re%70o/x%2Fy+z", "q=%zz&r",
       "frag x"},
      {"//github.com/owner/repo", "", "", "github.com", "/owner/repo",
       "/owner/repo", "", ""},
      {"github.com/owner/repo", "", "", "", "github.com/owner/repo",
       "github.com/owner/repo", "", ""},
      {"http://[::1]:8080/x", "http", "", "[::1]:8080", "/x", "/x", "", ""},
      {"http://github.com:/", "http", "", "github.com:", "/", "/", "", ""},
      {"a+b.c-d:/p?x?y#z#w", "a+b.c-d", "", "", "/p", "/p", "x?y", "z#w"},
      {"/only/a/path?", "", "", "", "/only/a/path", "/only/a/path", "", ""},
      {"http://h?q/r", "http", "", "h", "", "", "q/r", ""},
  };
  for (const SplitCase& c : kCases) {
    SCOPED_TRACE(c.value);
    ParsedUrl url;
    ASSERT_TRUE(ParseUrl(c.value, &url).ok());
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.user_info, c.user_info);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.raw_path, c.raw_path);
    EXPECT_EQ(url.query, c.query);
    EXPECT_EQ(url.fragment, c.fragment);
  }
}

TEST(ParseUrlTest, DecodesUserAndPassword) {
  ParsedUrl url;
  ASSERT_TRUE(ParseUrl("http://al%69ce:p%3Aw:d@h/", &url).ok());
  EXPECT_TRUE(url.has_user_info);
  EXPECT_EQ(url.user_name, "alice");
  EXPECT_TRUE(url.has_password);
  EXPECT_EQ(url.password, "p:w:d");

  ASSERT_TRUE(ParseUrl("http://@h/", &url).ok());
  EXPECT_TRUE(url.has_user_info);
  EXPECT_FALSE(url.has_password);
  EXPECT_EQ(url.user_name, "");

  ASSERT_TRUE(ParseUrl("mailto:someone@example.com", &url).ok());
  EXPECT_EQ(url.opaque, "someone@example.com");
  EXPECT_EQ(url.host, "");
  EXPECT_EQ(url.path, "");
}

TEST(CheckRequestTargetTest, WantsHttpOrHttpsAndAHost) {
  const struct {
    std::string value;
    std::string failure;  // empty: a target
  } kCases[] = {
      {"https://github.com/o/r", ""},
      {"HTTP://h", ""},
      {"http://u:p@h:1/?q#f", ""},
      {"ftp://h/file", "unsupported protocol scheme \"ftp\""},
      {"Gopher://h/", "unsupported protocol scheme \"gopher\""},
      {"//h/x", "unsupported protocol scheme \"\""},
      {"mailto:someone@example.com", "unsupported protocol scheme \"mailto\""},
      {"http:///x", "(no host)"},
      {"https:x", "(no host)"},
      {"http://@/x", "(no host)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ParsedUrl url;
    ASSERT_TRUE(ParseUrl(c.value, &url).ok());
    base::Status checked = CheckRequestTarget(url, "(no host)");
    EXPECT_EQ(checked.ok(), c.failure.empty());
    EXPECT_EQ(checked.message(), c.failure);
  }
}

// The plain form is told without a parse; every value gets the answer that
// the parse and CheckRequestTarget give.
TEST(IsRequestTargetTest, AgreesWithTheParse) {
  const struct {
    const char* value;
    bool target;
  } kCases[] = {
      {"https://github.com/sharkdp/bat", true},
      {"http://h", true},
      {"https://h?q=1#top", true},
      {"https://h.example/a(b)~!$&'*+,;=:@[]", true},
      {"HTTPS://h/", true},
      {"https://u:p@h:8080/x", true},
      {"https://h/%C3%A9", true},
      {"https://h/caf\xC3\xA9", true},
      {"https://[::1]/", true},
      {"https://h_x/", true},
      {"https://h/a b", true},
      {"", false},
      {"github.com/sharkdp/bat", false},
      {"/sharkdp/bat", false},
      {"../bat", false},
      {"#bat", false},
      {"//github.com/sharkdp/bat", false},
      {"ftp://h/f", false},
      {"mailto:a@h", false},
      {"https:///x", false},
      {"https://", false},
      {"https:h/x", false},
      {"https://h/%zz", false},
      {"https://h:port/", false},
      {"https://h/\x01", false},
      {" https://h/", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ParsedUrl url;
    bool parsed =
        ParseUrl(c.value, &url).ok() && CheckRequestTarget(url, "").ok();
    EXPECT_EQ(parsed, c.target);
    EXPECT_EQ(IsRequestTarget(c.value), c.target);
  }
}

TEST(UrlRewriteTest, StripsUserInfoAndRedactsCredentials) {
  const struct {
    std::string value;
    std::string stripped;
    std::string redacted;
  } kCases[] = {
      {"https://u:p@github.com/o/r", "https://github.com/o/r",
       "https://u:***@github.com/o/r"},
      {"https://a@b:c@github.com/o/r?x@y#z@w", "https://github.com/o/r?x@y#z@w",
       "https://a@b:***@github.com/o/r?x@y#z@w"},
      {"https://u@github.com/o@r", "https://github.com/o@r",
       "https://***@github.com/o@r"},
      {"https://@github.com/o", "https://github.com/o",
       "https://@github.com/o"},
      {"//u:p@github.com", "//github.com", "//u:***@github.com"},
      {"https://github.com/a@b", "https://github.com/a@b",
       "https://github.com/a@b"},
      {"github.com/u:p@x", "github.com/u:p@x", "github.com/u:p@x"},
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(StripUserInfo(c.value), c.stripped);
    EXPECT_EQ(RedactCredentials(c.value), c.redacted);
    ParsedUrl url;
    if (!ParseUrl(c.value, &url).ok()) continue;
    EXPECT_EQ(url.value, c.value);
    EXPECT_EQ(url.link, c.stripped);
    EXPECT_EQ(url.shown, c.redacted);
  }
}

// Whether or not a value parses, what could be its authority's user info
// (after "//", or from the start) shows no password.
TEST(UrlRewriteTest, RedactsWhatCouldBeCredentialsInAnyValue) {
  const struct {
    std::string value;
    std::string redacted;
  } kCases[] = {
      // A leading blank or tab, or a malformed scheme: no parse.
      {" https://u:S3CRET@github.com/o/r", " https://u:***@github.com/o/r"},
      {"\thttps://u:S3CRET@github.com/o/r", "\thttps://u:***@github.com/o/r"},
      {"h_s://u:S3CRET@github.com/o/r", "h_s://u:***@github.com/o/r"},
      {"1https://u:S3CRET@github.com/o/r", "1https://u:***@github.com/o/r"},
      {" https://ghp_TOKEN@github.com/o/r", " https://***@github.com/o/r"},
      {" http://pu:a:b@127.0.0.1:9", " http://pu:***@127.0.0.1:9"},
      // Without a parse, a "/" may stand in the password.
      {"h_s://u:S3/CRET@github.com/o/r", "h_s://u:***@github.com/o/r"},
      {" https://@github.com/o", " https://@github.com/o"},
      // No "//": from the start, up to the last "@" before a "/"; such a
      // value may parse as a scheme and a path.
      {"u:S3CRET@github.com/o/r", "u:***@github.com/o/r"},
      {" u:S3CRET@github.com/o/r", " u:***@github.com/o/r"},
      {"https:u:S3CRET@github.com/o/r", "https:***@github.com/o/r"},
      {"mailto:someone@example.com", "mailto:***@example.com"},
      {"github.com/o/u:p@r", "github.com/o/u:p@r"},
      // Both places at once.
      {"u:S3CRET@h/x?to=https://v:PW@g/", "u:***@h/x?to=https://v:***@g/"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RedactCredentials(c.value), c.redacted);
    ParsedUrl url;
    if (ParseUrl(c.value, &url).ok()) {
      EXPECT_EQ(url.shown, c.redacted);
    }
  }
  EXPECT_EQ(
      ParseFailureMessage("\thttps://u:S3CRET@h/", base::Status::Error("bad")),
      "parse \"\\thttps://u:***@h/\": bad");
  EXPECT_EQ(ScrubCredentials("at ' http://p:S3/CRET@h': S3/CRET refused",
                             " http://p:S3/CRET@h"),
            "at ' http://p:***@h': *** refused");
}

// What a report line may show of a link it read: never a line end or a
// terminal's control sequence, and the credentials hidden first.
TEST(ShownLinkTest, PercentEncodesTheUnprintable) {
  const struct {
    std::string value;
    std::string shown;
  } kCases[] = {
      {"https://github.com/ffuf/ffuf", "https://github.com/ffuf/ffuf"},
      {"https://ja.example/\xe6\x97\xa5 %0A x",
       "https://ja.example/\xe6\x97\xa5 %0A x"},
      {"https://github.com/ffuf/ffuf\n::error file=README.md::injected",
       "https://github.com/ffuf/ffuf%0A::error file=README.md::injected"},
      {std::string("a\r\0\x1b\x7f", 5), "a%0D%00%1B%7F"},
      {"x\xc2\x85y\xe2\x80\xa9z\xff", "x%C2%85y%E2%80%A9z%FF"},
      {"https://u:S3CRET@h/\n", "https://u:***@h/%0A"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ShownLink(c.value), c.shown);
  }
}

TEST(UrlRewriteTest, ResolvesReferencesAsRfc3986Says) {
  const std::string base = "http://a/b/c/d;p?q";
  const struct {
    std::string ref;
    std::string resolved;
  } kCases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"https://u:p@other/x/../y", "https://u:p@other/y"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(ResolveReference(base, c.ref), c.resolved);
  }
  EXPECT_EQ(ResolveReference("http://u@h", "x"), "http://u@h/x");
}

// A redirect's target is resolved from the two parsed values, not parsed
// again: every field must equal what the parse of the resolved text gives.
TEST(UrlRewriteTest, ResolvedUrlEqualsTheParseOfTheResolvedText) {
  const struct {
    std::string base;
    std::string ref;
  } kCases[] = {
      {"http://a/b/c/d;p?q", "g:h"},
      {"http://a/b/c/d;p?q", "../g%20x/./y?z#f%41"},
      {"http://a/b/c/d;p?q", "?y"},
      {"http://a/b/c/d;p?q", "#s"},
      {"http://a/b/c/d;p?q", ""},
      {"HTTP://u:p%40w@a/b%2Fc#old", "x/%2e%2e/y"},
      {"https://u:p@a/b", "//v:q@other:81/p?q#f"},
      {"https://u:p@a/b", "HTTP://Other/%7Ex"},
      {"http://u@h", "x"},
      {"http://h/a", "mailto:x@y"},
      {"http://h/a", "//@h2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.base + " + " + c.ref);
    ParsedUrl base;
    ParsedUrl ref;
    ParsedUrl want;
    ASSERT_TRUE(ParseUrl(c.base, &base).ok());
    ASSERT_TRUE(ParseUrl(c.ref, &ref).ok());
    ASSERT_TRUE(ParseUrl(ResolveReference(c.base, c.ref), &want).ok());
    ParsedUrl got = ResolveUrl(base, ref);
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.fragment, want.fragment);
    EXPECT_EQ(got.user_name, want.user_name);
    EXPECT_TRUE(got == want);
  }
}

TEST(UrlRewriteTest, EncodesWhatARequestTargetCannotHold) {
  EXPECT_EQ(EncodeForRequest("/a b/%2F/\xc3\xa9\"{}|?", false),
            "/a%20b/%2F/%C3%A9%22%7B%7D%7C%3F");
  EXPECT_EQ(EncodeForRequest("q=a b&c=/?:@!$'()*+,;", true),
            "q=a%20b&c=/?:@!$'()*+,;");
}

}  // namespace
}  // namespace web

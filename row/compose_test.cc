#include "row/compose.h"

#include <gtest/gtest.h>

#include <string>

#include "web/url.h"

namespace row {
namespace {

constexpr char kBase[] = "https://badges.test";
constexpr char kGrey[] =
    "|![](https://badges.test/static/v1?label=&message=it's%20not%20"
    "github&color=gray)";

// The tables give the -url value in the link's place; the row gets the link
// that its parse gives, as in a run.
RowFields Parsed(RowFields fields) {
  web::ParsedUrl url;
  EXPECT_TRUE(web::ParseUrl(fields.link, &url).ok()) << fields.link;
  fields.link = url.link;
  return fields;
}

struct RowCase {
  const char* name;
  RowFields fields;
  std::string want;
};

TEST(ManualRowTest, Table) {
  const RowCase cases[] = {
      {"plain",
       {"Scanner", "XSS", "tool", "https://example.org/t", "finds bugs"},
       std::string("| Scanner/XSS  | [tool](https://example.org/t) |  finds "
                   "bugs") +
           kGrey + kGrey},
      {"all empty",
       {"", "", "", "", ""},
       std::string("| /  | []() |  ") + kGrey + kGrey},
      {"nothing escaped, blanks kept",
       {"a|b", " m ", "[x]", "https://e.org/a)b", "line\nend |"},
       std::string("| a|b/ m   | [[x]](https://e.org/a)b) |  line\nend |") +
           kGrey + kGrey},
      {"user info left out of the link",
       {"T", "M", "n", "https://user:tok@example.org/x?q=1#f", "d"},
       std::string("| T/M  | [n](https://example.org/x?q=1#f) |  d") + kGrey +
           kGrey},
      {"user info up to the last @",
       {"T", "M", "n", "http://a@b:c@example.org", "d"},
       std::string("| T/M  | [n](http://example.org) |  d") + kGrey + kGrey},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ManualRow(Parsed(c.fields), kBase), c.want);
  }
}

struct RepositoryCase {
  const char* name;
  RowFields fields;
  std::string path;
  std::string want;
};

TEST(RepositoryRowTest, Table) {
  const RepositoryCase cases[] = {
      {"plain",
       {"Scanner", "XSS", "repo", "https://github.com/owner/repo", "A tool"},
       "/owner/repo",
       "| Scanner/XSS | [repo](https://github.com/owner/repo) | A tool | "
       "![](https://badges.test/github/stars/owner/repo) | "
       "![](https://badges.test/github/languages/top/owner/repo) |"},
      {"whole decoded path in the badges, link as typed",
       {"", "", "repo", "https://github.com/owner/repo/tree/ma%69n/", " d\n"},
       "/owner/repo/tree/main/",
       "| / | [repo](https://github.com/owner/repo/tree/ma%69n/) |  d\n | "
       "![](https://badges.test/github/stars/owner/repo/tree/main/) | "
       "![](https://badges.test/github/languages/top/owner/repo/tree/main/) "
       "|"},
      {"user info left out of the link",
       {"T", "M", "r", "https://me:secret@github.com/o/r", "d"},
       "/o/r",
       "| T/M | [r](https://github.com/o/r) | d | "
       "![](https://badges.test/github/stars/o/r) | "
       "![](https://badges.test/github/languages/top/o/r) |"},
  };
  for (const RepositoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RepositoryRow(Parsed(c.fields), c.path, kBase), c.want);
  }
}

}  // namespace
}  // namespace row

#include "enlist/html_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace enlist {
namespace {

constexpr size_t kNone = std::string_view::npos;

// The tokens of `html` in one line: each token's text before it in
// brackets when there is some, then "<name attributes" for a start tag
// ("*" after it when self-closing), "</name" for an end tag, "!" for any
// other. After a start tag named `raw`, its text is skipped as raw text
// ("+" when its end tag was read).
std::string Tokens(std::string_view html, bool cdata = false,
                   std::string_view raw = "") {
  HtmlTokenizer tokenizer(html);
  HtmlToken token;
  std::string trace;
  while (tokenizer.Next([cdata] { return cdata; }, &token)) {
    if (!token.text_before.empty()) {
      trace += "[" + std::string(token.text_before) + "]";
    }
    switch (token.kind) {
      case HtmlToken::kStartTag:
        trace += "<" + std::string(token.name) + std::string(token.attributes) +
                 (token.self_closing ? "*" : "");
        if (!raw.empty() && token.name == raw) {
          bool ended = raw == "script" ? tokenizer.SkipScriptData()
                                       : tokenizer.SkipRawText(raw);
          if (ended) trace += "+";
        }
        break;
      case HtmlToken::kEndTag:
        trace += "</" + std::string(token.name);
        break;
      case HtmlToken::kOther:
        trace += "!";
        break;
    }
  }
  return trace;
}

TEST(HtmlTokenizerTest, TellsTagsFromText) {
  const struct {
    const char* name;
    std::string_view html;
    std::string_view tokens;
    bool cdata = false;
    std::string_view raw = "";
  } kCases[] = {
      {"tags and text", "a<b x=1>c</B >d<i>", "[a]<b x=1>[c]</B[d]<i>"},
      {"quoted > in values", "<a t=\"x>y\" u='<p>'><i>",
       "<a t=\"x>y\" u='<p>'><i>"},
      {"a quote only opens a value after =", "<a b\"c>d<i>", "<a b\"c>[d]<i>"},
      // An unquoted value takes the "/".
      {"self-closing", "<br/><a/ ><g x=1/>", "<br/>*<a/ ><g x=1/>"},
      {"short comments", "<!-->a<!--->b<i>", "![a]![b]<i>"},
      {"comment ends", "<!-- <i> -- > --!><i>", "!<i>"},
      {"doctype, bogus comments, a stray <",
       "<!DOCTYPE html><?php <i> ?></ i>< i></><i>", "!![ ?>]!![ i>]!<i>"},
      {"CDATA is a bogus comment in HTML", "<![CDATA[<i>]]><b>", "![]]>]<b>"},
      {"CDATA in foreign content", "<![CDATA[<i>]]><b>", "!<b>", true},
      {"the text ends inside a tag", "<i>a<b c=\"d>", "<i>"},
      {"a last <", "<i>a<", "<i>"},
      {"raw text ends at its own end tag", "<style></styles><i></STYLE >a<b>",
       "<style>+[a]<b>", false, "style"},
      {"raw text without an end tag", "<style><i>", "<style>", false, "style"},
      {"script in a comment keeps its end tag as text",
       "<script><!--<script></script><i>--></script>a<b>", "<script>+[a]<b>",
       false, "script"},
      {"a comment in a script does not hide its end tag",
       "<script><!-- </script>a<b>", "<script>+[a]<b>", false, "script"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokens(c.html, c.cdata, c.raw), c.tokens);
  }
}

TEST(HtmlTokenizerTest, FindRawTextEnd) {
  const struct {
    std::string_view text;
    size_t from;
    size_t before;
    size_t end;
  } kCases[] = {
      {"a</style>", 0, kNone, 1},
      {"</STYLE\t", 0, kNone, 0},
      {"</style/", 0, kNone, 0},
      {"</styles></style>", 0, kNone, 9},
      {"</style", 0, kNone, kNone},  // nothing after the name
      {"</style></style>", 1, kNone, 8},
      {"a</style>", 0, 1, kNone},
      {"a</style>", 0, 2, 1},
      {"</ style>", 0, kNone, kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(FindRawTextEnd(c.text, c.from, "style", c.before), c.end);
  }
}

}  // namespace
}  // namespace enlist

#include "enlist/html_title.h"

#include <gtest/gtest.h>

#include <string>

namespace enlist {
namespace {

struct TitleCase {
  const char* name;
  std::string html;
  bool found;
  std::string text;
};

template <size_t N>
void ExpectTitles(const TitleCase (&cases)[N]) {
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TitleResult result = GetHtmlTitle(c.html);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.text, c.text);
  }
}

TEST(GetHtmlTitleTest, FindsTheFirstTitleInDocumentOrder) {
  const TitleCase kCases[] = {
      {"head", "<html><head><title>a: b</title></head></html>", true, "a: b"},
      {"no markup around", "<title>bare</title>", true, "bare"},
      {"body", "<body><p>x</p><title>in body</title>", true, "in body"},
      {"first of two", "<title>one</title><title>two</title>", true, "one"},
      {"none", "<html><body><p>title</p></body></html>", false, ""},
      {"empty input", "", false, ""},
      {"empty title", "<title></title><title>later</title>", true, ""},
      {"unclosed", "<title>runs to the end <b>", true, "runs to the end <b>"},
      {"references", "<title>a &amp; b &lt;c&gt; &#x41;&#66; &copy</title>",
       true, "a & b <c> AB \xc2\xa9"},
      {"CR LF and blanks", "<title>\r\n  two\r\nlines \r </title>", true,
       "\n  two\nlines \n "},
      {"markup is text", "<title>a <b>bold</b> <!-- c --></title>", true,
       "a <b>bold</b> <!-- c -->"},
      {"bytes as they are", "<title>caf\xc3\xa9 \xe2\x82\xac</title>", true,
       "caf\xc3\xa9 \xe2\x82\xac"},
      {"upper case tag", "<TITLE>Shout</TITLE>", true, "Shout"},
  };
  ExpectTitles(kCases);
}

TEST(GetHtmlTitleTest, TitlesInsideRawTextAreNotElements) {
  const TitleCase kCases[] = {
      {"noscript in head",
       "<html><head><noscript><title>hidden</title></noscript></head>"
       "<body></body></html>",
       false, ""},
      {"noscript in body",
       "<head></head><body><noscript><p><title>hidden</title></p></noscript>"
       "<title>shown</title></body>",
       true, "shown"},
      {"noscript before the head's title",
       "<head><noscript><style>x</style></noscript><title>real: one</title>"
       "</head>",
       true, "real: one"},
      {"several noscripts",
       "<noscript><title>1</title></noscript><NOSCRIPT a=b><title>2</title>"
       "</NoScript ><noscript/><title>3</title></noscript><title>4</title>",
       true, "4"},
      {"noscript never closed", "<body><noscript><title>x</title>", false, ""},
      {"noframes text inside noscript",
       "<noscript></noframes><title>a</title></noscript><title>b</title>", true,
       "b"},
      {"end tag lookalike",
       "<noscript></noscriptx><title>a</title></noscript><title>b</title>",
       true, "b"},
      {"noscript inside a title is text",
       "<title><noscript>x</noscript></title>", true, "<noscript>x</noscript>"},
      {"noscript in a table",
       "<table><tr><td><noscript><title>a</title></noscript></td></tr></table>"
       "<title>b</title>",
       true, "b"},
      {"textarea", "<textarea><title>no</title></textarea><title>yes</title>",
       true, "yes"},
      {"script",
       "<script>document.write('<title>no</title>')</script>"
       "<title>yes</title>",
       true, "yes"},
      {"style", "<style><title>no</title></style><title>yes</title>", true,
       "yes"},
      {"comment", "<!-- <title>no</title> --><title>yes</title>", true, "yes"},
      {"xmp", "<body><xmp><title>no</title></xmp><title>yes</title>", true,
       "yes"},
  };
  ExpectTitles(kCases);
}

TEST(GetHtmlTitleTest, TemplatesAndForeignContentCount) {
  const TitleCase kCases[] = {
      {"template contents",
       "<head><template><title>in template</title></template><title>head"
       "</title></head>",
       true, "in template"},
      {"svg first",
       "<body><svg><title>chart: sales</title></svg></body><title>page</title>",
       true, "chart: sales"},
      {"math first", "<math><title>formula</title></math><title>page</title>",
       true, "formula"},
      {"svg title holding an element",
       "<svg><title><desc>d</desc>text</title></svg>", true, "desc"},
      // An svg title holds HTML content, whose names are lower case.
      {"svg title holding foreignObject",
       "<svg><title><foreignObject/></title></svg>", true, "foreignobject"},
      {"math title holding an element",
       "<math><title><mi>x</mi></title></math>", true, "mi"},
      {"svg title holding a comment", "<svg><title><!--note--></title></svg>",
       true, "note"},
      {"svg title holding an unknown element",
       "<svg><title><Blink/></title></svg>", true, "blink"},
      {"svg title holding CDATA",
       "<svg><title><![CDATA[raw <b>]]></title></svg>", true, "raw <b>"},
      {"svg title holding a noscript",
       "<svg><title><noscript><title>x</title></noscript></title></svg>", true,
       "noscript"},
      {"svg title empty", "<svg><title/></svg><title>page</title>", true, ""},
      {"title in head after svg in body",
       "<head><title>head</title></head><body><svg><title>s</title></svg>",
       true, "head"},
  };
  ExpectTitles(kCases);
}

// Long pages are first read from their start only; the answer must be the
// same as for the whole page.
TEST(GetHtmlTitleTest, LongPagesGiveTheWholePageAnswer) {
  const std::string filler(200 * 1024, 'x');
  const std::string cells = "<p>" + filler + "</p>";
  const TitleCase kCases[] = {
      {"title near the start", "<title>early: one</title>" + cells, true,
       "early: one"},
      {"title far in", cells + "<title>late</title>", true, "late"},
      {"no title", cells + "<noscript><title>x</title></noscript>", false, ""},
      {"title across the cut", "<title>" + filler + "</title>", true, filler},
      {"later title fostered before the table",
       "<table><tr><td><title>A</title>" + filler +
           "</td></tr><title>B</title></table>",
       true, "B"},
      {"noscript open across the cut",
       "<noscript>" + filler +
           "<title>hidden</title></noscript><title>real"
           "</title>",
       true, "real"},
      {"noscript in head, noscripts far in",
       "<head><noscript><title>no</title></noscript><title>yes</title></head>" +
           cells + "<noscript><title>no</title></noscript>",
       true, "yes"},
  };
  ExpectTitles(kCases);
  // The short form of the fostered case, parsed whole.
  EXPECT_EQ(GetHtmlTitle("<table><tr><td><title>A</title></td></tr>"
                         "<title>B</title></table>")
                .text,
            "B");
}

}  // namespace
}  // namespace enlist

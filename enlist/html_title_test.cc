#include "enlist/html_title.h"

#include <gtest/gtest.h>

#include <chrono>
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

std::string Repeat(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

void ExpectUnreadable(const std::string& html,
                      const TitleLimits& limits = TitleLimits()) {
  TitleResult result = GetHtmlTitle(html, limits);
  EXPECT_FALSE(result.readable);
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.text, "");
}

// Nesting far past any real page makes gumbo's scope checks quadratic; such
// a page cannot be read, and says so at once.
TEST(GetHtmlTitleTest, NestingPastTheLimitsCannotBeRead) {
  const struct {
    const char* name;
    std::string html;
  } kCases[] = {
      {"divs before the title",
       Repeat("<div>", 50000) + "<title>deep: div</title>"},
      {"svg groups before the title",
       "<svg>" + Repeat("<g>", 200000) + "</svg><title>deep: svg</title>"},
      {"unclosed bold", Repeat("<b>", 200000) + "<title>t</title>"},
      {"italic words", Repeat("<i>x", 200000) + "<title>t</title>"},
      {"self-closing divs, which HTML leaves open",
       Repeat("<div/>", 2000) + "<title>t</title>"},
      // 1,000 levels, then scope checks of all of them for every tag.
      {"walks of a deep stack",
       Repeat("<div>", 1000) + Repeat("<p>", 1100000) + "<title>t</title>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectUnreadable(c.html);
  }
  // A prefix that settles the title is all that is read of a long page.
  TitleResult early =
      GetHtmlTitle("<title>early: one</title>" + std::string(200 * 1024, 'x') +
                   Repeat("<div>", 50000));
  EXPECT_TRUE(early.readable);
  EXPECT_EQ(early.text, "early: one");
}

TEST(GetHtmlTitleTest, EachLimitEndsTheSearch) {
  const std::string deep = Repeat("<div>", 8) + "<title>at eight</title>";
  TitleLimits depth;
  depth.max_depth = 8;
  EXPECT_EQ(GetHtmlTitle(deep, depth).text, "at eight");
  depth.max_depth = 7;
  ExpectUnreadable(deep, depth);

  // Ten scope steps per tag: each of the ten <br> sees ten open elements.
  const std::string walks =
      Repeat("<b>", 10) + Repeat("<br>", 10) + "<title>t</title>";
  TitleLimits steps;
  steps.max_scope_steps = 200;
  EXPECT_TRUE(GetHtmlTitle(walks, steps).found);
  steps.max_scope_steps = 100;
  ExpectUnreadable(walks, steps);

  // About 150 bytes of tree for each element.
  const std::string wide = Repeat("<br>", 20000) + "<title>wide</title>";
  TitleLimits memory;
  memory.max_parse_bytes = size_t{1} << 20;
  ExpectUnreadable(wide, memory);
  EXPECT_EQ(GetHtmlTitle(wide).text, "wide");

  // A parse looks at its CPU time every few thousand blocks.
  TitleLimits time;
  time.max_parse_time = std::chrono::milliseconds(0);
  ExpectUnreadable(wide, time);
  EXPECT_EQ(GetHtmlTitle("<title>short</title>", time).text, "short");
}

// The markup that real pages are made of, by the thousand, keeps its
// title: the title comes last, after the part that is read first, so the
// whole page is estimated and parsed.
TEST(GetHtmlTitleTest, RealPagesAreReadWhole) {
  const struct {
    const char* name;
    std::string piece;
    std::string before = "";  // once, before the pieces
  } kCases[] = {
      {"unclosed paragraphs", "<p>Some text <b>bold</b> and more\n"},
      {"unclosed list items",
       "<ul><li>one<li>two<li><a href=/x>three</a></ul>"},
      {"unclosed cells and rows",
       "<table><tr><td>a<td>b<th>c<tr><td>d</table>"},
      {"a table without end tags", "<tr><td>cell<td>cell<th>head", "<table>"},
      {"definitions", "<dl><dt>term<dd>meaning<dt>term<dd>meaning</dl>"},
      {"options", "<select name=s><option>a<option selected>b</select>"},
      {"scripts full of markup",
       "<script>var t = \"<div><div><span>\" + \"</div>\";"
       "if (a<b) { document.write('<p><table>'); }</script>"},
      // Inside "<!--", "<script>" makes the next "</script>" text.
      {"script in an old comment",
       "<script><!-- document.write('<script>x</script><div>'); -->"
       "</script>"},
      {"styles and templates",
       "<style>.a > .b { content: \"<div>\" }</style>"
       "<template><div class=row><span>x</span></div></template>"},
      {"svg icons with self-closing paths",
       "<svg viewBox=\"0 0 16 16\"><path d=\"M0 0h16\"/><g><circle r=\"1\"/>"
       "<use href=\"#i\"/></g></svg>"},
      {"math",
       "<math><mi>x</mi><mo>=</mo><mfrac><mn>1</mn><mn>2</mn></mfrac>"
       "</math>"},
      {"comments and attributes holding markup",
       "<!-- <div><div> --><a title=\"a > <div>\" data-x='<p>'>x</a>"
       "<!----><!-- x --!>"},
      {"headings closed by another heading",
       "<h2>Title</h3><p>text in a paragraph"},
      {"custom elements",
       "<relative-time datetime=x>now</relative-time>"
       "<tool-tip>tip</tool-tip><details-menu></details-menu>"},
      {"void elements", "<br><img src=a.png><input type=text><hr><wbr>"},
      {"stray end tags", "</div></span></p></li></td></table>"},
      {"formatting across blocks", "<p><b>bold<p>still bold</b> plain"},
      {"forms", "<form action=/s><input name=q><button>go</button></form>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=utf-8>"
        "</head><body>" +
        c.before + Repeat(c.piece, 5000) + "<title>late: title</title>";
    ASSERT_GT(html.size(), 128u * 1024);
    TitleResult result = GetHtmlTitle(html);
    EXPECT_TRUE(result.readable);
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.text, "late: title");
  }
}

}  // namespace
}  // namespace enlist

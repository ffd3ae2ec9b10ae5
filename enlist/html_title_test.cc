#include "enlist/html_title.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/status.h"
#include "enlist/gumbo_tree.h"

namespace enlist {
namespace {

// One search, its status folded in: what the tables below compare.
struct SearchResult {
  std::string text;
  bool found = false;
  bool readable = true;
};

SearchResult RunSearch(std::string_view html,
                       const TitleLimits& limits = TitleLimits(),
                       TitleSearchStats* stats = nullptr) {
  TitleResult title;
  base::Status status = GetHtmlTitle(html, &title, limits, stats);
  return {title.text, title.found, status.ok()};
}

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
    SearchResult result = RunSearch(c.html);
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
  EXPECT_EQ(RunSearch("<table><tr><td><title>A</title></td></tr>"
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
  SearchResult result = RunSearch(html, limits);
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
  SearchResult early =
      RunSearch("<title>early: one</title>" + std::string(200 * 1024, 'x') +
                Repeat("<div>", 50000));
  EXPECT_TRUE(early.readable);
  EXPECT_EQ(early.text, "early: one");
}

TEST(GetHtmlTitleTest, EachLimitEndsTheSearch) {
  const std::string deep = Repeat("<div>", 8) + "<title>at eight</title>";
  TitleLimits depth;
  depth.max_depth = 8;
  EXPECT_EQ(RunSearch(deep, depth).text, "at eight");
  depth.max_depth = 7;
  ExpectUnreadable(deep, depth);

  // Ten scope steps per tag: each of the ten <br> sees ten open elements.
  const std::string walks =
      Repeat("<b>", 10) + Repeat("<br>", 10) + "<title>t</title>";
  TitleLimits steps;
  steps.max_scope_steps = 200;
  EXPECT_TRUE(RunSearch(walks, steps).found);
  steps.max_scope_steps = 100;
  ExpectUnreadable(walks, steps);

  // About 150 bytes of tree for each element.
  const std::string wide = Repeat("<br>", 20000) + "<title>wide</title>";
  TitleLimits memory;
  memory.max_parse_bytes = size_t{1} << 20;
  ExpectUnreadable(wide, memory);
  EXPECT_EQ(RunSearch(wide).text, "wide");

  // A parse looks at its CPU time every few thousand blocks.
  TitleLimits time;
  time.max_parse_time = std::chrono::milliseconds(0);
  ExpectUnreadable(wide, time);
  EXPECT_EQ(RunSearch("<title>short</title>", time).text, "short");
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
    SearchResult result = RunSearch(html);
    EXPECT_TRUE(result.readable);
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.text, "late: title");
  }
}

// The search as it was, one noscript element renamed per parse, to compare
// against: plain gumbo parses, the same prefix shortcut and the same renames.
class OneAtATime {
 public:
  static TitleResult Search(std::string_view body, int* whole_parses) {
    std::string text(body);
    std::vector<size_t> renamed;
    for (;;) {
      Step step;
      if (text.size() > 2 * kPrefix) step = Examine(text, kPrefix, renamed);
      if (step.kind == Step::kUndecided) {
        ++*whole_parses;
        step = Examine(text, text.size(), renamed);
      }
      if (step.kind == Step::kAnswer) return step.title;
      Rename(&text, step.at, step.tag_end);
      renamed.push_back(step.at);
    }
  }

 private:
  static constexpr size_t kPrefix = 64 * 1024;
  static constexpr size_t kNone = static_cast<size_t>(-1);

  struct Step {
    enum Kind { kUndecided, kAnswer, kRename } kind = kUndecided;
    TitleResult title;
    size_t at = 0;
    size_t tag_end = 0;
  };

  static size_t Offset(const GumboNode* node, const char* buffer) {
    const GumboStringPiece& tag = node->v.element.original_tag;
    if (tag.data == nullptr || tag.length == 0) return kNone;
    return static_cast<size_t>(tag.data - buffer);
  }

  template <typename Visit>
  static bool Walk(const GumboNode* node, Visit visit) {
    if (visit(node)) return true;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT)
      children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      children = &node->v.element.children;
    }
    if (children == nullptr) return false;
    for (unsigned i = 0; i < children->length; ++i) {
      if (Walk(static_cast<const GumboNode*>(children->data[i]), visit)) {
        return true;
      }
    }
    return false;
  }

  static Step Examine(const std::string& text, size_t length,
                      const std::vector<size_t>& renamed) {
    const char* buffer = text.data();
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, buffer, length);
    const GumboNode* title = nullptr;
    Walk(output->document, [&](const GumboNode* node) {
      if (!IsTitleElement(node)) return false;
      title = node;
      return true;
    });
    const GumboNode* noscript = nullptr;
    Walk(output->document, [&](const GumboNode* node) {
      if (node->type == GUMBO_NODE_ELEMENT &&
          node->v.element.tag == GUMBO_TAG_NOSCRIPT &&
          node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
          Offset(node, buffer) != kNone &&
          (noscript == nullptr ||
           Offset(node, buffer) < Offset(noscript, buffer))) {
        noscript = node;
      }
      return false;
    });
    size_t title_at = title == nullptr ? kNone : Offset(title, buffer);
    bool inside_table = false;
    for (const GumboNode* up = title == nullptr ? nullptr : title->parent;
         up != nullptr; up = up->parent) {
      inside_table |= up->type == GUMBO_NODE_ELEMENT &&
                      up->v.element.tag == GUMBO_TAG_TABLE &&
                      up->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
    }
    Step step;
    if (noscript != nullptr && Offset(noscript, buffer) < title_at) {
      step.kind = Step::kRename;
      step.at = Offset(noscript, buffer);
      step.tag_end = step.at + noscript->v.element.original_tag.length;
    } else if (length == text.size() ||
               (title != nullptr &&
                title->v.element.original_end_tag.length > 0 &&
                !inside_table)) {
      step.kind = Step::kAnswer;
      if (title != nullptr) step.title = Text(title, buffer, renamed);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return step;
  }

  static TitleResult Text(const GumboNode* title, const char* buffer,
                          const std::vector<size_t>& renamed) {
    TitleResult result;
    result.found = true;
    const GumboVector& children = title->v.element.children;
    if (children.length == 0) return result;
    const GumboNode* child = static_cast<const GumboNode*>(children.data[0]);
    if (child->type == GUMBO_NODE_ELEMENT ||
        child->type == GUMBO_NODE_TEMPLATE) {
      bool was_noscript = child->v.element.tag == GUMBO_TAG_NOFRAMES &&
                          std::find(renamed.begin(), renamed.end(),
                                    Offset(child, buffer)) != renamed.end();
      result.text = was_noscript ? "noscript" : ElementName(child);
    } else if (child->type != GUMBO_NODE_DOCUMENT) {
      result.text = child->v.text.text;
    }
    return result;
  }

  static size_t RawTextEnd(const std::string& text, size_t from,
                           std::string_view name) {
    for (size_t at = text.find("</", from); at != std::string::npos;
         at = text.find("</", at + 1)) {
      size_t name_end = at + 2 + name.size();
      if (name_end >= text.size()) return kNone;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) {
        same = base::ToLowerAscii(text[at + 2 + i]) == name[i];
      }
      char after = text[name_end];
      if (same &&
          (after == '\t' || after == '\n' || after == '\f' || after == '\r' ||
           after == ' ' || after == '/' || after == '>')) {
        return at;
      }
    }
    return kNone;
  }

  static void Rename(std::string* text, size_t at, size_t tag_end) {
    text->replace(at + 1, 8, "noframes");
    size_t end = RawTextEnd(*text, tag_end, "noscript");
    size_t limit = end == kNone ? text->size() : end;
    for (size_t early = RawTextEnd(*text, tag_end, "noframes");
         early != kNone && early < limit;
         early = RawTextEnd(*text, early + 1, "noframes")) {
      (*text)[early + 2] = '_';
    }
    if (end != kNone) text->replace(end + 2, 8, "noframes");
  }
};

// Pages made of the markup that noscript elements change the parse of:
// noscript elements in the head, the body, tables, select, svg, math and
// templates, nested, unclosed, with end tag lookalikes, holding titles.
std::string MakeNoscriptPage(std::mt19937* random, size_t pieces,
                             const std::string& filler) {
  static const char* const kPieces[] = {
      "<noscript>",
      "<noscript>",
      "<noscript>",
      "</noscript>",
      "</noscript>",
      "<NoScript a=b>",
      "</NOSCRIPT >",
      "<noscript/>",
      "</noscript/>",
      "</noscriptx>",
      "<noscript><link rel=x></noscript>",
      "<noscript><title>in</title></noscript>",
      "<title>t</title>",
      "<title>",
      "</title>",
      "<head>",
      "</head>",
      "<body>",
      "<html>",
      "<table>",
      "<tr><td>",
      "</td></tr>",
      "</table>",
      "<caption>",
      "<colgroup>",
      "<select>",
      "</select>",
      "<option>",
      "<svg>",
      "</svg>",
      "<svg><title>s</title></svg>",
      "<svg><foreignObject>",
      "<math><mi>",
      "</math>",
      "<template>",
      "</template>",
      "<p>",
      "</p>",
      "<a>",
      "</a>",
      "<b>",
      "</b>",
      "<div>",
      "</div>",
      "<noframes>",
      "</noframes>",
      "<!--",
      "-->",
      "<textarea>",
      "</textarea>",
      "<script>",
      "</script>",
      "<style>x</style>",
      "<iframe>",
      "</iframe>",
      "<xmp>",
      "</xmp>",
      "text &amp; more",
      "<img src=x>",
      "<frameset>",
      "<meta charset=utf-8>",
  };
  constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::string page;
  for (size_t i = 0; i < pieces; ++i) {
    size_t pick = (*random)() % (kCount + 3);
    if (pick == kCount) {
      page += filler;
    } else if (pick > kCount) {
      page += "<noscript><p>x</p></noscript>";
    } else {
      page += kPieces[pick];
    }
  }
  page += "<title>last</title>";
  return page;
}

// Returns how many of the pages cannot be read; each of those costs one at
// a time about as many whole-page parses as the search may take, or more.
size_t ExpectOneAtATimeAnswers(size_t pages, size_t pieces,
                               const std::string& filler, unsigned seed) {
  std::mt19937 random(seed);
  const TitleLimits limits;
  size_t unreadable = 0;
  for (size_t i = 0; i < pages; ++i) {
    std::string page = MakeNoscriptPage(&random, pieces, filler);
    SCOPED_TRACE(page.size() > 300 ? page.substr(0, 300) : page);
    int old_parses = 0;
    TitleResult expected = OneAtATime::Search(page, &old_parses);
    TitleSearchStats stats;
    SearchResult result = RunSearch(page, limits, &stats);
    EXPECT_LE(stats.whole_parses, limits.max_whole_parses);
    if (!result.readable) {
      ++unreadable;
      EXPECT_GE(old_parses, limits.max_whole_parses);
      EXPECT_FALSE(result.found);
      continue;
    }
    EXPECT_EQ(result.found, expected.found);
    EXPECT_EQ(result.text, expected.text);
  }
  return unreadable;
}

// Renaming all noscript elements at once must give the answers that
// renaming them one at a time gives.
TEST(GetHtmlTitleTest, NoscriptsRenamedAtOnceAnswerAsOneAtATime) {
  EXPECT_LE(ExpectOneAtATimeAnswers(3000, 30, "", 1), 3u);
}

TEST(GetHtmlTitleTest, LongNoscriptPagesAnswerAsOneAtATime) {
  EXPECT_EQ(
      ExpectOneAtATimeAnswers(60, 30, "<p>" + std::string(40 * 1024, 'x'), 2),
      0u);
}

std::string ManyNoscriptsPage(size_t noscripts, size_t bytes) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=utf-8>"
      "<noscript><link rel=stylesheet href=/n.css></noscript></head><body>";
  const std::string row =
      "<div class=row><span class=cell><a href=/owner/repo/blob/main/f.cc>"
      "f.cc</a></span><span>Update &lt;docs&gt;</span></div>\n";
  size_t per_noscript = bytes / noscripts;
  for (size_t i = 0; i < noscripts; ++i) {
    page +=
        "<noscript><img src=/pixel.gif><title>hidden</title>"
        "<p>Enable scripts.</p></noscript>\n";
    while (page.size() < (i + 1) * per_noscript) page += row;
  }
  page += "<title>late: title</title></body></html>";
  return page;
}

TEST(GetHtmlTitleTest, ManyNoscriptsCostTwoWholeParses) {
  std::string page = ManyNoscriptsPage(1000, 2 * 1000 * 1000);
  ASSERT_GT(page.size(), 2u * 1000 * 1000);
  TitleSearchStats stats;
  SearchResult result = RunSearch(page, TitleLimits(), &stats);
  EXPECT_TRUE(result.readable);
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.text, "late: title");
  EXPECT_EQ(stats.whole_parses, 2);
  EXPECT_LE(stats.prefix_parses, 3);

  // A smaller page of the same kind, against one at a time.
  std::string smaller = ManyNoscriptsPage(40, 200 * 1000);
  int old_parses = 0;
  TitleResult expected = OneAtATime::Search(smaller, &old_parses);
  EXPECT_GE(old_parses, 20);
  result = RunSearch(smaller, TitleLimits(), &stats);
  EXPECT_EQ(result.found, expected.found);
  EXPECT_EQ(result.text, expected.text);
  EXPECT_EQ(stats.whole_parses, 2);
}

TEST(GetHtmlTitleTest, NoscriptsPastTheParseLimitCannotBeRead) {
  // Each unclosed select makes the next noscript element an ignored tag
  // until the one before it is renamed, so each costs a parse.
  std::string page =
      Repeat("<noscript><select></noscript>", 10) + "<title>x</title>";
  TitleSearchStats stats;
  TitleLimits limits;
  EXPECT_FALSE(RunSearch(page, limits, &stats).readable);
  EXPECT_EQ(stats.whole_parses, limits.max_whole_parses);
  limits.max_whole_parses = 20;
  int old_parses = 0;
  TitleResult expected = OneAtATime::Search(page, &old_parses);
  SearchResult result = RunSearch(page, limits, &stats);
  EXPECT_TRUE(result.readable);
  EXPECT_EQ(result.text, expected.text);
  EXPECT_EQ(result.found, expected.found);
}

}  // namespace
}  // namespace enlist

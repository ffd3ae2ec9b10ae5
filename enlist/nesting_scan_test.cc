#include "enlist/nesting_scan.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace enlist {
namespace {

constexpr uint64_t kNoSteps = std::numeric_limits<uint64_t>::max();

std::string Repeat(std::string_view piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The deepest element of the tree that gumbo builds, html counted as 1.
size_t TreeDepth(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output =
      gumbo_parse_with_options(&options, html.data(), html.size());
  size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, size_t>> pending = {
      {output->document, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT ||
               node->type == GUMBO_NODE_TEMPLATE) {
      deepest = std::max(deepest, depth);
      children = &node->v.element.children;
    }
    for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
      pending.push_back(
          {static_cast<const GumboNode*>(children->data[i]), depth + 1});
    }
  }
  gumbo_destroy_output(&options, output);
  return deepest;
}

struct NestingCase {
  const char* name;
  std::string html;
  size_t depth;  // the estimate
};

// Each case is also checked against gumbo: the estimate is never deeper
// than the tree it builds (which has html and body besides).
template <size_t N>
void ExpectDepths(const NestingCase (&cases)[N]) {
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.name);
    NestingEstimate estimate =
        EstimateNesting(c.html, std::numeric_limits<size_t>::max(), kNoSteps);
    EXPECT_FALSE(estimate.over_limits);
    EXPECT_EQ(estimate.max_depth, c.depth);
    EXPECT_LE(estimate.max_depth, TreeDepth(c.html));
  }
}

// A misread of where text ends would count markup that the parser reads as
// text, and on a long page count it again and again.
TEST(EstimateNestingTest, MarkupInTextIsNotCounted) {
  const NestingCase kCases[] = {
      {"comments", Repeat("<!-- <div><div> --><!----><!-- x --!>", 100), 0},
      {"short comments end at once", "<!--><div><!---><div>", 2},
      {"a comment runs to its end", "<!-- <div> -- > --!-> <div> --><div>", 1},
      {"doctype and bogus comments", "<!DOCTYPE html><?php <div> ?></ div>", 0},
      {"quoted > in attributes",
       Repeat("<a title=\"a > <div>\" data-x='<p>'>x</a>", 100), 1},
      {"raw text and RCDATA",
       Repeat("<style><div></style><textarea><div></textarea>"
              "<title><div></title><xmp><div></xmp><iframe><div></iframe>"
              "<noembed><div></noembed><noframes><div></noframes>",
              100),
       0},
      {"raw text ends only at its own end tag",
       "<style></styles><div></STYLE ><div>", 1},
      {"script data", Repeat("<script>'<div>' + a<b</script>", 100), 0},
      {"script in a comment keeps its end tag as text",
       "<script><!--<script></script><div>--></script><div>", 1},
      {"a comment in a script does not hide its end tag",
       "<script><!-- </script><div>", 1},
      {"CDATA in svg", "<svg><![CDATA[<g><g>]]></svg>", 1},
      {"CDATA in HTML is a bogus comment", "<![CDATA[<div>]]><div>", 1},
      {"plaintext", "<plaintext><div><div>", 0},
  };
  ExpectDepths(kCases);
}

// Where a real page leaves its elements open, the parser closes them; the
// estimate must do the same or count every one.
TEST(EstimateNestingTest, ImpliedAndIgnoredTagsDoNotNest) {
  const NestingCase kCases[] = {
      {"paragraphs", Repeat("<p>text", 2000), 1},
      {"list items", "<ul>" + Repeat("<li>item", 2000), 2},
      {"nested lists keep their items",
       "<ul><li>" + Repeat("<ul><li>a<li>b", 50), 102},
      {"definitions", "<dl>" + Repeat("<dt>term<dd>meaning", 2000), 2},
      {"options", "<select>" + Repeat("<option>a<optgroup><option>b", 2000), 3},
      {"tags in a select", "<select>" + Repeat("<div><span><b>", 2000), 1},
      {"table cells and rows", "<table>" + Repeat("<tr><td>a<td>b<th>c", 2000),
       3},
      {"table parts outside a table", Repeat("<tr><td>cell", 2000), 0},
      {"a table in a table", Repeat("<table><div>", 2000), 2},
      {"tables in cells", Repeat("<table><tr><td>", 50), 150},
      {"void elements",
       Repeat("<br><img src=x><input><hr><meta><link><wbr><col><menuitem>",
              2000),
       0},
      {"headings close each other", Repeat("<h2>a</h3><h1>b", 2000), 1},
      {"links close each other", Repeat("<a href=x>link", 2000), 1},
      // Gumbo matches end tags by tag number, one for all unknown names.
      {"any unknown end tag closes an unknown element",
       Repeat("<my-element>x</other-element>", 2000), 1},
      {"self-closing tags in svg and math",
       Repeat("<svg><path d=\"x\"/><g><use/></g></svg><math><mi/></math>",
              2000),
       2},
      {"end tags only close in scope",
       Repeat("<div><table><tr><td></div><span></td></table></div>", 2000), 5},
      {"a frameset ends the body", "<frameset>" + Repeat("<div>", 2000), 0},
      {"a late frameset is ignored", "<p>x<frameset><div><div>", 2},
  };
  ExpectDepths(kCases);
}

// What does nest is counted in full.
TEST(EstimateNestingTest, OpenElementsAreCounted) {
  const NestingCase kCases[] = {
      {"divs", Repeat("<div>", 1200), 1200},
      {"self-closing divs, which HTML leaves open", Repeat("<div/>", 1200),
       1200},
      {"svg groups", "<svg>" + Repeat("<g>", 1200), 1201},
      {"formatting", Repeat("<b>", 1200), 1200},
      {"formatting with words", Repeat("<i>x", 1200), 1200},
      {"custom elements", Repeat("<x-a><x-b>", 600), 1200},
      {"svg inside HTML inside svg", Repeat("<svg><foreignObject><div>", 400),
       1200},
  };
  ExpectDepths(kCases);
}

TEST(EstimateNestingTest, StopsAtTheLimits) {
  const std::string divs = Repeat("<div>", 100000);
  NestingEstimate deep = EstimateNesting(divs, 1024, kNoSteps);
  EXPECT_TRUE(deep.over_limits);
  EXPECT_EQ(deep.max_depth, 1025u);
  EXPECT_FALSE(EstimateNesting(divs, 100000, kNoSteps).over_limits);

  // Ten elements open for each of the ten <br>, and for the first ten tags
  // 0 to 9: 145 steps.
  const std::string walks = Repeat("<b>", 10) + Repeat("<br>", 10);
  NestingEstimate counted = EstimateNesting(walks, 1024, kNoSteps);
  EXPECT_EQ(counted.scope_steps, 145u);
  EXPECT_FALSE(EstimateNesting(walks, 1024, 145).over_limits);
  EXPECT_TRUE(EstimateNesting(walks, 1024, 144).over_limits);
}

}  // namespace
}  // namespace enlist

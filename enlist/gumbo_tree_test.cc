#include "enlist/gumbo_tree.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

namespace enlist {
namespace {

// One plain gumbo parse, freed at the end of the scope.
class Tree {
 public:
  explicit Tree(std::string_view html)
      : html_(html),
        output_(gumbo_parse_with_options(&kGumboDefaultOptions, html_.data(),
                                         html_.size())) {}
  ~Tree() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const char* buffer() const { return html_.data(); }
  const GumboNode* root() const { return output_->document; }

  // The elements in document order, parents first.
  std::vector<const GumboNode*> Elements() const {
    std::vector<const GumboNode*> elements;
    FindInTree(root(), [&](const GumboNode* node) {
      if (node->type == GUMBO_NODE_ELEMENT) elements.push_back(node);
      return false;
    });
    return elements;
  }

 private:
  std::string html_;
  GumboOutput* output_;
};

TEST(GumboTreeTest, ElementNamesAsTheTreeSpellsThem) {
  Tree tree(
      "<DIV><svg><foreignObject><Custom-Tag></Custom-Tag></foreignObject>"
      "<clipPath/><Unknown/></svg><math><MI/></math></DIV>");
  std::vector<std::string> names;
  for (const GumboNode* element : tree.Elements()) {
    names.push_back(ElementName(element));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "html", "head", "body", "div", "svg", "foreignObject",
                       "custom-tag", "clipPath", "unknown", "math", "mi"}));
}

TEST(GumboTreeTest, FindsInDocumentOrderAndKnowsWhereTagsStand) {
  Tree tree("<p>x<b><title>one</title></b></p><title>two</title>");
  const GumboNode* title = FindInTree(tree.root(), IsTitleElement);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(StartOffset(title, tree.buffer()), 7u);
  EXPECT_EQ(StartOffset(tree.Elements().front(), tree.buffer()),
            std::string::npos);  // html, which the parser made up
  EXPECT_EQ(FindInTree(tree.root(), [](const GumboNode*) { return false; }),
            nullptr);
}

TEST(GumboTreeTest, AncestorsCountInTheHtmlNamespaceOnly) {
  Tree tree(
      "<table><tr><td><title>a</title></td></tr></table>"
      "<svg><noscript><title>b</title></noscript></svg>"
      "<noscript><p><title>c</title></p></noscript>");
  std::vector<const GumboNode*> titles;
  FindInTree(tree.root(), [&](const GumboNode* node) {
    if (IsTitleElement(node)) titles.push_back(node);
    return false;
  });
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_TRUE(HasHtmlAncestor(titles[0], GUMBO_TAG_TABLE));
  EXPECT_FALSE(HasHtmlAncestor(titles[0], GUMBO_TAG_NOSCRIPT));
  EXPECT_FALSE(HasHtmlAncestor(titles[1], GUMBO_TAG_NOSCRIPT));
  EXPECT_TRUE(HasHtmlAncestor(titles[2], GUMBO_TAG_NOSCRIPT));
}

}  // namespace
}  // namespace enlist

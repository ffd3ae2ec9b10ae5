#ifndef ENLIST_GUMBO_TREE_H_
#define ENLIST_GUMBO_TREE_H_

// Internal to the lookup library (and its tests): the title search's pieces.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <vector>

namespace enlist {

// The children of a document, an element or a template (whose contents
// count as its children), or nullptr for a node of another kind.
const GumboVector* Children(const GumboNode* node);

// The first node of the subtree of `root`, parents before children, that
// `pick` accepts, or nullptr. A loop rather than recursion: a tree can be
// as deep as the parse's memory allows. Memory running out throws
// std::bad_alloc.
template <typename Pick>
const GumboNode* FindInTree(const GumboNode* root, Pick pick) {
  struct Level {
    const GumboVector* children;
    unsigned next;
  };
  std::vector<Level> levels;
  const GumboNode* node = root;
  for (;;) {
    if (pick(node)) return node;
    const GumboVector* children = Children(node);
    if (children != nullptr && children->length > 0) {
      levels.push_back({children, 0});
    }
    while (!levels.empty() &&
           levels.back().next == levels.back().children->length) {
      levels.pop_back();
    }
    if (levels.empty()) return nullptr;
    Level& level = levels.back();
    node = static_cast<const GumboNode*>(level.children->data[level.next++]);
  }
}

// Whether `node` is an element named "title", in any namespace.
bool IsTitleElement(const GumboNode* node);

// Whether an HTML element with `tag` holds the element `node`.
bool HasHtmlAncestor(const GumboNode* node, GumboTag tag);

// Where the start tag of the element `node` stands in `buffer`, the text
// that was parsed, or std::string::npos for an element that the parser
// made up.
size_t StartOffset(const GumboNode* node, const char* buffer);

// The tag name of the element `node` as the tree has it: the svg spelling
// for an svg element (foreignObject), otherwise the lower-case name.
std::string ElementName(const GumboNode* node);

}  // namespace enlist

#endif  // ENLIST_GUMBO_TREE_H_

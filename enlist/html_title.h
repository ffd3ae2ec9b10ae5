#ifndef ENLIST_HTML_TITLE_H_
#define ENLIST_HTML_TITLE_H_

#include <string>
#include <string_view>

// gumbo's node type, declared as gumbo.h does.
typedef struct GumboInternalNode GumboNode;

namespace enlist {

struct TitleResult {
  std::string text;  // empty when not found
  bool found = false;
};

// Returns the first title element's text, as `traverse` finds it in the
// tree that the whole `body` (taken as UTF-8) builds by the HTML5 rules with
// scripting enabled, so that the content of a noscript element is text. The
// text is unchanged: character references decoded, CR LF read as "\n",
// nothing trimmed. An empty title element counts as a found, empty title.
// A long page is parsed from its start only when that part already settles
// the answer.
TitleResult GetHtmlTitle(std::string_view body);

// Searches the subtree of `node` depth first, parent before children, for
// the first element that isTitleElement accepts, and returns the data of
// its first child whatever its kind: the text of a text, white-space, CDATA
// or comment node, the tag name of an element. Not found for a subtree
// without a title element.
TitleResult traverse(const GumboNode* node);

// Whether `node` is an element named "title", in any namespace.
bool isTitleElement(const GumboNode* node);

}  // namespace enlist

#endif  // ENLIST_HTML_TITLE_H_

#ifndef ENLIST_HTML_TITLE_H_
#define ENLIST_HTML_TITLE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// gumbo's node type, declared as gumbo.h does.
typedef struct GumboInternalNode GumboNode;

namespace enlist {

struct TitleResult {
  std::string text;  // empty when not found
  bool found = false;
  // False for a page that cannot be read: past the limits of the search.
  // Nothing is found then.
  bool readable = true;
};

// How far one title search goes. The defaults are far past any real page,
// and bound the work for any page up to 16 MiB.
struct TitleLimits {
  // The nesting that EstimateNesting (nesting_scan.h) may find in what is
  // parsed: elements open at once, and the walking of that stack.
  size_t max_depth = 1024;
  uint64_t max_scope_steps = uint64_t{1} << 30;
  // What one parse may hold at once, and the CPU time it may take.
  size_t max_parse_bytes = size_t{256} << 20;
  std::chrono::milliseconds max_parse_time{4000};
};

// Returns the first title element's text, as `traverse` finds it in the
// tree that the whole `body` (taken as UTF-8) builds by the HTML5 rules with
// scripting enabled, so that the content of a noscript element is text. The
// text is unchanged: character references decoded, CR LF read as "\n",
// nothing trimmed. An empty title element counts as a found, empty title.
// A long page is parsed from its start only when that part already settles
// the answer.
//
// Each parse (one, or one more for every noscript element before the
// title) first has its nesting estimated, and is given up when that is past
// `limits`, when the parse needs more memory or CPU time than they allow,
// or when memory runs out: the result then says the page cannot be read.
TitleResult GetHtmlTitle(std::string_view body,
                         const TitleLimits& limits = TitleLimits());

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

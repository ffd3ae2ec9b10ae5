#ifndef ENLIST_NESTING_SCAN_H_
#define ENLIST_NESTING_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace enlist {

struct NestingEstimate {
  size_t max_depth = 0;      // the most elements open at once
  uint64_t scope_steps = 0;  // the open elements summed over every tag
  bool over_limits = false;  // the scan stopped at a limit
};

// Estimates in one pass, in time linear in its size, how deep the stack of
// open elements gets when an HTML5 tree builder with scripting disabled (as
// gumbo's) parses `html`, and how much walking of that stack the parse
// does, as the depth summed over every start and end tag.
//
// The estimate follows the tokenizer exactly where a mistake would make it
// count markup that the parser reads as text: comments, the raw text of
// script (with its escapes), style, xmp, iframe, noembed, noframes,
// plaintext, title and textarea, and quoted attribute values holding ">".
// Of the tree builder it follows what keeps real pages shallow: void
// elements, self-closing tags in svg and math, the end tags that imply
// others (p, li, dd, dt, option, table cells and rows, headings, a, ruby),
// end tags that close what is open in their scope, table parts outside a
// table and most tags inside select ignored, and html, head and body
// never counted. Where it leaves the parser out it counts fewer elements,
// never more, so a page can be deeper than the estimate but not shallower.
//
// Stops at the first tag past `max_depth` or `max_steps` with over_limits
// set (and the figures reached there), and gives over_limits alone when
// memory for the stack runs out; otherwise over_limits is false.
NestingEstimate EstimateNesting(std::string_view html, size_t max_depth,
                                uint64_t max_steps);

}  // namespace enlist

#endif  // ENLIST_NESTING_SCAN_H_

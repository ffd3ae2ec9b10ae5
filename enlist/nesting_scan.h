#ifndef ENLIST_NESTING_SCAN_H_
#define ENLIST_NESTING_SCAN_H_

// Internal to the lookup library (and its tests): the title search's pieces.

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
// open elements gets when gumbo (an HTML5 tree builder with scripting
// disabled) parses `html`, and how much walking of that stack the parse
// does, as the depth summed over every start and end tag.
//
// The estimate follows gumbo exactly wherever a mistake would make it count
// markup that gumbo reads as text or ignores: the tokenizer (comments, the
// raw text of script with its escapes, style, xmp, iframe, noembed,
// noframes, plaintext, title and textarea; CDATA in svg and math; quoted
// attribute values holding ">"), and the contexts of the tree builder
// (select, foreign content and its integration points, table modes, a
// frameset). Of the rest it follows what keeps real pages shallow: void
// elements, self-closing tags in svg and math, start tags that close others
// (p, li, dd, dt, option, headings, a, nobr, button, table parts, ruby),
// end tags in their scopes as gumbo has them (an unknown end tag closes an
// element of any unknown name), and html, head and body never counted.
// What it leaves out (elements that the parser implies or reopens, the
// moves of the adoption agency, table parts in a template) only counts
// fewer elements. So a real page is never estimated deeper than gumbo
// builds it; markup that no real page has (svg or math elements named
// select or like table parts) can be.
//
// Stops at the first tag past `max_depth` or `max_steps` with over_limits
// set (and the figures reached there), and gives over_limits alone when
// memory for the stack runs out; otherwise over_limits is false.
NestingEstimate EstimateNesting(std::string_view html, size_t max_depth,
                                uint64_t max_steps);

}  // namespace enlist

#endif  // ENLIST_NESTING_SCAN_H_

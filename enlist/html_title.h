#ifndef ENLIST_HTML_TITLE_H_
#define ENLIST_HTML_TITLE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace enlist {

struct TitleResult {
  std::string text;  // empty when not found
  bool found = false;
};

// How far one title search goes. Real pages stay far within the defaults
// (a real page nests some tens of elements deep; 16 MiB of a repository
// page parse in about a second into some 180 MiB), which bound each parse
// of any page to about 4 s of CPU time and 256 MiB besides the page.
struct TitleLimits {
  // The nesting that EstimateNesting (nesting_scan.h) may find in what is
  // parsed: elements open at once, and the walking of that stack (each
  // step costs gumbo about half a nanosecond).
  size_t max_depth = 1024;
  uint64_t max_scope_steps = uint64_t{1} << 30;
  // What one parse may hold at once, and the CPU time it may take.
  size_t max_parse_bytes = size_t{256} << 20;
  std::chrono::milliseconds max_parse_time{4000};
  // The parses of the whole page that one search may take. Renaming the
  // noscript elements takes one or two for real pages however many they
  // have, and a few more only when what they hold changes how the page
  // after them parses.
  int max_whole_parses = 6;
};

// How much parsing a search took.
struct TitleSearchStats {
  int whole_parses = 0;   // of the whole page
  int prefix_parses = 0;  // of its first part only
};

// Sets `*title` to the text of the first title element, depth first, parent
// before children, in the tree that the whole `body` (taken as UTF-8) builds
// by the HTML5 rules with scripting enabled, so that the content of a
// noscript element is text. The text is the data of the title's first child
// whatever its kind: the text of a text, white-space, CDATA or comment node,
// the tag name of an element, unchanged: character references decoded, CR LF
// read as
// "\n", nothing trimmed. An empty title element counts as a found, empty
// title.
// A long page is parsed from its start only when that part already settles
// the answer.
//
// Each parse first has its nesting estimated. The search fails, with
// "the page cannot be read" and `*title` not found, when that estimate is
// past `limits`, when a parse needs more memory or CPU time than they allow,
// when the noscript elements need more whole-page parses than they allow, or
// when memory runs out. When `stats` is given, it is set to the parses
// taken.
base::Status GetHtmlTitle(std::string_view body, TitleResult* title,
                          const TitleLimits& limits = TitleLimits(),
                          TitleSearchStats* stats = nullptr);

}  // namespace enlist

#endif  // ENLIST_HTML_TITLE_H_

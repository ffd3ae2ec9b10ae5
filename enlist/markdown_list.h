#ifndef ENLIST_MARKDOWN_LIST_H_
#define ENLIST_MARKDOWN_LIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace enlist {

// Where an item stands in the list's file: line and column (in bytes) of
// its link, from 1.
struct ListPlace {
  int line = 0;
  int column = 0;
};

// A tool of a hand-written Markdown list.
struct ListItem {
  ListPlace place;
  std::string name;  // the link's text as plain text
  std::string url;   // the link's destination
  // The Markdown source after the link and its separator, its lines joined
  // by a blank, every "|" without a backslash before it written "\|".
  std::string description;
  std::string type;    // empty when no heading stands above the item
  std::string method;  // "General" when nothing gives one
};

// A list item whose first link is no absolute http or https URL (a
// relative file, mailto:): a tool that cannot be imported.
struct ListSkip {
  ListPlace place;
  std::string name;
  std::string url;
};

// What a Markdown list holds, as ReadMarkdownList reads it.
struct MarkdownList {
  std::vector<ListItem> items;       // in file order
  std::vector<ListSkip> not_linked;  // in file order
  // The file's text before the heading of the first item's type, and after
  // the section of the last item's type (from the next heading as shallow
  // as that type's, or empty when none follows); both empty when no item
  // has a type.
  std::string head;
  std::string foot;
};

// The method of an item that neither a heading nor a sub-group names.
inline constexpr char kGeneralMethod[] = "General";

// Reads `text` as GitHub reads Markdown and finds its tools: each list item
// whose first link stands at its start, after nothing but images, emphasis,
// line breaks, inline HTML or text without a letter or digit (a marker
// glyph), and is no in-page anchor ("#..."; such items are passed over).
// A link that holds nothing but images (a badge) is passed over too.
//
// The type level is the shallowest heading level from 2 to 6 whose headings
// stand nearest above at least a tenth of the items (2 when none does). An
// item's type is the text of the nearest heading above it of that level,
// or of a shallower one when none of that level stands between them; its
// method is the text of the nearest deeper heading below that one, or else
// of the nearest enclosing list item that holds no link (a sub-group
// label), or else kGeneralMethod. Headings and names are taken as plain
// text (the literal text of their text and code spans, line breaks as
// blanks, trimmed). Never fails.
MarkdownList ReadMarkdownList(std::string_view text);

}  // namespace enlist

#endif  // ENLIST_MARKDOWN_LIST_H_

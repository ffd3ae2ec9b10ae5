#ifndef ENLIST_MARKDOWN_LIST_H_
#define ENLIST_MARKDOWN_LIST_H_

#include <cstddef>
#include <cstdint>
#include <deque>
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

// A tool of a hand-written Markdown list, as views that stay valid while
// both the MarkdownList that gave it and the text it was read from live.
struct ListItem {
  ListPlace place;
  std::string_view name;  // the link's text as plain text
  std::string_view url;   // the link's destination
  // The Markdown source after the link and its separator, its lines joined
  // by a blank, every "|" without a backslash before it written "\|".
  std::string_view description;
  std::string_view type;    // empty when no heading stands above the item
  std::string_view method;  // "General" when nothing gives one
};

// A list item that starts with a link but cannot be imported: its link is
// no absolute http or https URL (a relative file, mailto:), or a URL that
// stands for its own link (bare, or in angle brackets), which names no tool.
struct ListSkip {
  ListPlace place;
  std::string name;
  std::string url;
  bool bare = false;  // a URL standing for its own link
};

// What a Markdown list holds, as ReadMarkdownList reads it. The items are
// held compactly: each field that the text holds as it stands is a view of
// the text, the others are kept once here.
class MarkdownList {
 public:
  // The number of items, and item `index` (below size()), in file order.
  size_t size() const { return items_.size(); }
  ListItem operator[](size_t index) const;

  std::vector<ListSkip> not_linked;  // in file order
  // The file's text before the heading of the first item's type, and after
  // the section of the last item's type (from the next heading as shallow
  // as that type's, or empty when none follows); both empty when no item
  // has a type.
  std::string head;
  std::string foot;

 private:
  friend class ListReader;

  // Bytes of the text read, or of own_ from kOwnBytes on. Four bytes an
  // offset keep an item at 40 bytes: the text is at most kMaxListBytes, and
  // own_, which holds fields made from the text's bytes (a description's
  // bars escaped at most doubles it), at most twice that.
  struct Span {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  static constexpr uint32_t kOwnBytes = uint32_t{1} << 31;
  struct StoredItem {
    ListPlace place;
    Span name;
    Span url;
    Span description;
    int32_t type = -1;    // in texts_, or -1 for none
    int32_t method = -1;  // in texts_, or -1 for kGeneralMethod
  };

  std::string_view View(Span span) const;

  std::string_view text_;
  std::string own_;                 // the fields that the text does not hold
  std::vector<std::string> texts_;  // the types' and methods' texts
  // In blocks, which grow without a copy of twice the items.
  std::deque<StoredItem> items_;
};

// The method of an item that neither a heading nor a sub-group names.
inline constexpr char kGeneralMethod[] = "General";

// The longest text that ReadMarkdownList reads: 1 GiB.
inline constexpr size_t kMaxListBytes = size_t{1} << 30;

// How ReadMarkdownList parses the text: section by section, each parse
// freed before the next (what the import does), or whole (what the tests
// compare it with). Both give the same list.
enum class ListParse { kInSections, kWhole };

// Reads `text` as GitHub reads Markdown and finds its tools: each list item
// whose first link stands at its start, after nothing but images, emphasis,
// line breaks, inline HTML or text without a letter or digit (a marker
// glyph), and is no in-page anchor ("#..."; such items are passed over).
// A link that holds nothing but images (a badge) is passed over too. A
// list item whose first link is no http or https URL, or a URL standing
// for its own link (bare or in angle brackets), is no item but a
// ListSkip, placed at the item's link, or at the item itself (its marker)
// for a URL standing for its own link. The list's items view `text`,
// which must outlive it, and of at most kMaxListBytes.
//
// The type level is the shallowest heading level from 2 to 6 whose headings
// stand nearest above at least a tenth of the items (2 when none does). An
// item's type is the text of the nearest heading above it of that level,
// or of a shallower one when none of that level stands between them; its
// method is the text of the nearest deeper heading below that one, or else
// of the nearest enclosing list item that holds no link (a sub-group
// label), or else kGeneralMethod. Headings and names are taken as plain
// text (the literal text of their text and code spans, line breaks as
// blanks, trimmed).
//
// In sections, the text is split before each ATX heading that starts at a
// line's first byte, and each piece parsed alone, a piece whose last block
// is a fenced code block or an HTML block (which may run on past the
// heading) together with what follows. A text that holds a link reference
// or footnote definition (which serves the whole document) is parsed whole.
// Never fails.
MarkdownList ReadMarkdownList(std::string_view text,
                              ListParse parse = ListParse::kInSections);

}  // namespace enlist

#endif  // ENLIST_MARKDOWN_LIST_H_

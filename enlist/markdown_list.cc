#include "enlist/markdown_list.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "markdown/github_markdown.h"
#include "web/url.h"

namespace enlist {
namespace {

constexpr int kMinTypeLevel = 2;
constexpr int kMaxLevel = 6;
// Emphasis nested deeper than this is no start of an item: the walk over
// it stays shallow whatever the file holds.
constexpr int kMaxInlineDepth = 32;

// The separators between an item's link and its description.
constexpr std::string_view kSeparators[] = {" - ", " \u2013 ", " \u2014 ",
                                            ": "};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsContainer(cmark_node* node) {
  cmark_node_type type = cmark_node_get_type(node);
  return type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG ||
         std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0;
}

void AppendPlainText(cmark_node* node, int depth, std::string* out) {
  if (depth > kMaxInlineDepth) return;
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
       child = cmark_node_next(child)) {
    switch (cmark_node_get_type(child)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        if (const char* literal = cmark_node_get_literal(child)) {
          out->append(literal);
        }
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out->push_back(' ');
        break;
      case CMARK_NODE_IMAGE:
      case CMARK_NODE_HTML_INLINE:
        break;
      default:
        AppendPlainText(child, depth + 1, out);
    }
  }
}

// The plain text of a heading's or a link's content, trimmed.
std::string PlainText(cmark_node* node) {
  std::string text;
  AppendPlainText(node, 0, &text);
  return std::string(Trim(text));
}

bool HoldsLetterOrDigit(const char* text) {
  for (; text != nullptr && *text != '\0'; ++text) {
    if (base::IsAsciiAlphanumeric(*text)) return true;
  }
  return false;
}

// A link whose content is images alone: a badge before the name.
bool IsBadgeLink(cmark_node* link) {
  for (cmark_node* child = cmark_node_first_child(link); child != nullptr;
       child = cmark_node_next(child)) {
    cmark_node_type type = cmark_node_get_type(child);
    if (type == CMARK_NODE_IMAGE) continue;
    if (type == CMARK_NODE_TEXT &&
        Trim(cmark_node_get_literal(child)).empty()) {
      continue;
    }
    return false;
  }
  return true;
}

bool HoldsLink(cmark_node* node, int depth) {
  if (depth > kMaxInlineDepth) return true;  // taken as no start of an item
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
       child = cmark_node_next(child)) {
    if (cmark_node_get_type(child) == CMARK_NODE_LINK) return true;
    if (HoldsLink(child, depth + 1)) return true;
  }
  return false;
}

// The first link of `parent`'s inline content when only what may stand
// before an item's link comes before it; nullptr otherwise.
cmark_node* LeadingLink(cmark_node* parent, int depth) {
  if (depth > kMaxInlineDepth) return nullptr;
  for (cmark_node* child = cmark_node_first_child(parent); child != nullptr;
       child = cmark_node_next(child)) {
    switch (cmark_node_get_type(child)) {
      case CMARK_NODE_LINK:
        if (IsBadgeLink(child)) continue;
        return child;
      case CMARK_NODE_IMAGE:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        continue;
      case CMARK_NODE_TEXT:
        if (HoldsLetterOrDigit(cmark_node_get_literal(child))) return nullptr;
        continue;
      default:
        if (!IsContainer(child)) return nullptr;
        if (!HoldsLink(child, depth + 1)) continue;  // emphasis before it
        return LeadingLink(child, depth + 1);
    }
  }
  return nullptr;
}

// The inline node of `paragraph` that holds `link`: the link itself, or the
// emphasis around it.
cmark_node* OutermostInline(cmark_node* link, cmark_node* paragraph) {
  cmark_node* node = link;
  while (cmark_node_parent(node) != paragraph) node = cmark_node_parent(node);
  return node;
}

// Byte offsets of the starts of the lines of a text.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text) {
    starts_.push_back(0);
    // A line ends in LF, CR LF or a CR alone, as cmark-gfm counts lines.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' ||
          (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        starts_.push_back(i + 1);
      }
    }
  }
  // The offset of line `line`, column `column` (both from 1), clamped to
  // the text.
  size_t Offset(int line, int column) const {
    if (line < 1) return 0;
    size_t index = static_cast<size_t>(line - 1);
    if (index >= starts_.size()) return text_.size();
    size_t offset =
        starts_[index] + static_cast<size_t>(column > 0 ? column - 1 : 0);
    return offset < text_.size() ? offset : text_.size();
  }
  size_t LineStart(int line) const { return Offset(line, 1); }
  // The line (from 1) that holds the byte at `offset`.
  int LineOf(size_t offset) const {
    return static_cast<int>(
        std::upper_bound(starts_.begin(), starts_.end(), offset) -
        starts_.begin());
  }

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

// The description: the source from `from` to `to`, its lines trimmed and
// joined by a blank, without the separator that opens it.
std::string DescriptionSource(std::string_view text, size_t from, size_t to) {
  std::string_view source =
      from < to ? text.substr(from, to - from) : std::string_view();
  for (std::string_view separator : kSeparators) {
    // A separator with nothing after it opens no description.
    if (source.starts_with(separator) || Trim(source) == Trim(separator)) {
      source.remove_prefix(std::min(separator.size(), source.size()));
      break;
    }
  }
  std::string joined;
  while (!source.empty()) {
    size_t end = source.find_first_of("\r\n");
    std::string_view line = Trim(source.substr(0, end));
    if (!line.empty()) {
      if (!joined.empty()) joined.push_back(' ');
      joined.append(line);
    }
    if (end == std::string_view::npos) break;
    source.remove_prefix(end + 1);
  }
  std::string escaped;
  escaped.reserve(joined.size());
  for (size_t i = 0; i < joined.size(); ++i) {
    // A bar would end the row's cell; one already escaped stays as it is.
    if (joined[i] == '|' && (i == 0 || joined[i - 1] != '\\')) {
      escaped.push_back('\\');
    }
    escaped.push_back(joined[i]);
  }
  return escaped;
}

// Whether the line that starts at `offset` is an ATX heading standing at
// its first byte: one to six "#", then a blank, a tab or the line's end.
bool IsAtxHeadingLine(std::string_view text, size_t offset) {
  size_t hashes = 0;
  while (offset + hashes < text.size() && text[offset + hashes] == '#') {
    ++hashes;
  }
  if (hashes == 0 || hashes > kMaxLevel) return false;
  size_t next = offset + hashes;
  return next == text.size() || text[next] == ' ' || text[next] == '\t' ||
         text[next] == '\n' || text[next] == '\r';
}

// Whether the text may be parsed in sections: it holds no "]:", without
// which there is no link reference or footnote definition.
bool ParsesInSections(std::string_view text) {
  return text.find("]:") == std::string_view::npos;
}

// The offsets at which the text's sections begin: 0, then each ATX heading
// at the start of a line; and the text's size last.
std::vector<size_t> SectionStarts(std::string_view text) {
  std::vector<size_t> starts{0};
  for (size_t line = text.find('\n'); line != std::string_view::npos;
       line = text.find('\n', line + 1)) {
    if (IsAtxHeadingLine(text, line + 1)) starts.push_back(line + 1);
  }
  starts.push_back(text.size());
  return starts;
}

// Line `line` (from 1) of `text`, without its line end.
std::string_view LineOfText(std::string_view text, int line) {
  for (; line > 1 && !text.empty(); --line) {
    size_t end = text.find('\n');
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return text.substr(0, text.find('\n'));
}

// Whether `line` closes a fence of `length` times `character` that stands
// at the top level: up to three blanks, the fence, then only blanks.
bool IsClosingFence(std::string_view line, char character, int length) {
  size_t at = 0;
  while (at < 3 && at < line.size() && line[at] == ' ') ++at;
  size_t run = 0;
  while (at + run < line.size() && line[at + run] == character) ++run;
  if (run < static_cast<size_t>(length)) return false;
  return Trim(line.substr(at + run)).empty();
}

// Whether the last block of `document`, parsed from `piece`, may have run
// on past the piece's end in the text around it: a fenced code block that
// no closing fence ended, or an HTML block that reaches the piece's last
// line (a blank line or its end marker would have ended it before).
bool MayRunOn(cmark_node* document, std::string_view piece) {
  cmark_node* last = cmark_node_last_child(document);
  if (last == nullptr) return false;
  cmark_node_type type = cmark_node_get_type(last);
  int end_line = cmark_node_get_end_line(last);
  if (type == CMARK_NODE_HTML_BLOCK) {
    int lines = static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
    return end_line >= lines;
  }
  int length = 0;
  int offset = 0;
  char character = 0;
  if (type != CMARK_NODE_CODE_BLOCK ||
      cmark_node_get_fenced(last, &length, &offset, &character) == 0) {
    return false;
  }
  return end_line <= cmark_node_get_start_line(last) ||
         !IsClosingFence(LineOfText(piece, end_line), character, length);
}

struct Heading {
  int level = 0;
  int32_t text = 0;  // in the list's texts
  int line = 0;
  // The nearest heading above at each level from here to the next heading
  // (this one included), or -1.
  std::array<int, kMaxLevel + 1> above{};
};

// What a list item entered and not left is to the items it holds: a
// sub-group label, or not.
struct Label {
  bool label = false;
  std::string text;
  int32_t index = -1;  // in the list's texts, once an item takes it
};

}  // namespace

std::string_view MarkdownList::View(Span span) const {
  if (span.offset >= kOwnBytes) {
    return std::string_view(own_).substr(span.offset - kOwnBytes, span.size);
  }
  return text_.substr(span.offset, span.size);
}

ListItem MarkdownList::operator[](size_t index) const {
  const StoredItem& stored = items_[index];
  return ListItem{
      stored.place,
      View(stored.name),
      View(stored.url),
      View(stored.description),
      stored.type >= 0
          ? std::string_view(texts_[static_cast<size_t>(stored.type)])
          : std::string_view(),
      stored.method >= 0
          ? std::string_view(texts_[static_cast<size_t>(stored.method)])
          : std::string_view(kGeneralMethod)};
}

// Walks the parsed text, keeping each item found with the index of the
// nearest heading above it (as its type) and of its sub-group label (as its
// method) until the type level is known.
class ListReader {
 public:
  explicit ListReader(std::string_view text) : text_(text), lines_(text) {
    list_.text_ = text;
  }

  MarkdownList Read(ListParse parse) {
    if (parse == ListParse::kWhole || !ParsesInSections(text_)) {
      markdown::MarkdownDocument document = markdown::ParseAsGithub(text_);
      Walk(document.get(), 0);
    } else {
      ReadInSections();
    }
    AssignTypes();
    return std::move(list_);
  }

 private:
  // Parses the sections one after another. A section whose last block may
  // run on is parsed again with the next sections, twice as many each time,
  // so that no text is parsed more than a few times over.
  void ReadInSections() {
    std::vector<size_t> starts = SectionStarts(text_);
    size_t last = starts.size() - 1;
    for (size_t first = 0; first < last;) {
      for (size_t count = 1;; count *= 2) {
        size_t end = std::min(last, first + count);
        std::string_view piece =
            text_.substr(starts[first], starts[end] - starts[first]);
        markdown::MarkdownDocument document = markdown::ParseAsGithub(piece);
        if (end == last || !MayRunOn(document.get(), piece)) {
          Walk(document.get(), lines_.LineOf(starts[first]) - 1);
          first = end;
          break;
        }
      }
    }
  }

  // Reads the headings and items of a document whose first line is line
  // `line_offset` + 1 of the text.
  void Walk(cmark_node* document, int line_offset) {
    line_offset_ = line_offset;
    markdown::MarkdownIter iter(cmark_iter_new(document));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      cmark_node_type type = cmark_node_get_type(node);
      if (type == CMARK_NODE_HEADING && event == CMARK_EVENT_ENTER) {
        EnterHeading(node);
        cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
      } else if (type == CMARK_NODE_ITEM) {
        if (event == CMARK_EVENT_ENTER) {
          EnterItem(node);
        } else {
          labels_.pop_back();
        }
      }
    }
  }

  int StartLine(cmark_node* node) const {
    return cmark_node_get_start_line(node) + line_offset_;
  }
  int EndLine(cmark_node* node) const {
    return cmark_node_get_end_line(node) + line_offset_;
  }

  int32_t AddText(std::string text) {
    list_.texts_.push_back(std::move(text));
    return static_cast<int32_t>(list_.texts_.size() - 1);
  }

  // `value` as a view of the text where [from, to) holds it, else as bytes
  // of the list's own.
  MarkdownList::Span Keep(std::string_view value, size_t from, size_t to) {
    if (value.empty()) return {};
    if (from < to && to <= text_.size()) {
      size_t found = text_.substr(from, to - from).find(value);
      if (found != std::string_view::npos) {
        return {static_cast<uint32_t>(from + found),
                static_cast<uint32_t>(value.size())};
      }
    }
    MarkdownList::Span own{
        MarkdownList::kOwnBytes + static_cast<uint32_t>(list_.own_.size()),
        static_cast<uint32_t>(value.size())};
    list_.own_.append(value);
    return own;
  }

  void EnterHeading(cmark_node* node) {
    int level = cmark_node_get_heading_level(node);
    if (level < 1 || level > kMaxLevel) level = kMaxLevel;
    above_[static_cast<size_t>(level)] = static_cast<int>(headings_.size());
    for (int deeper = level + 1; deeper <= kMaxLevel; ++deeper) {
      above_[static_cast<size_t>(deeper)] = -1;
    }
    headings_.push_back(
        {level, AddText(PlainText(node)), StartLine(node), above_});
  }

  void EnterItem(cmark_node* node) {
    cmark_node* paragraph = cmark_node_first_child(node);
    if (paragraph == nullptr ||
        cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) {
      labels_.emplace_back();
      return;
    }
    cmark_node* link = LeadingLink(paragraph, 0);
    if (link == nullptr) {
      // A sub-group label names the method of the items it holds.
      if (HoldsLink(paragraph, 0)) {
        labels_.emplace_back();
      } else {
        labels_.push_back({true, PlainText(paragraph)});
      }
      return;
    }
    labels_.emplace_back();
    const char* url = cmark_node_get_url(link);
    std::string destination = url != nullptr ? url : "";
    // A URL that stands for its own link (bare, which the autolink
    // extension links, or in angle brackets) names no tool, and cmark-gfm
    // gives it no reliable place (none, or one before it), nor always its
    // paragraph (a table made of the lines after it takes that one's): it
    // is named at its list item.
    size_t link_from =
        lines_.Offset(StartLine(link), cmark_node_get_start_column(link));
    if (cmark_node_get_start_line(link) < 1 || link_from >= text_.size() ||
        (text_[link_from] != '[' && text_[link_from] != '<')) {
      list_.not_linked.push_back(
          {{StartLine(node), cmark_node_get_start_column(node)},
           PlainText(link),
           destination,
           true});
      return;
    }
    if (destination.starts_with("#")) return;  // a table of contents
    ListPlace place{StartLine(link), cmark_node_get_start_column(link)};
    if (!web::IsRequestTarget(destination)) {
      list_.not_linked.push_back({place, PlainText(link), destination});
      return;
    }
    cmark_node* outer = OutermostInline(link, paragraph);
    size_t from =
        lines_.Offset(EndLine(outer), cmark_node_get_end_column(outer)) + 1;
    size_t to = lines_.Offset(EndLine(paragraph),
                              cmark_node_get_end_column(paragraph)) +
                1;
    size_t link_to =
        lines_.Offset(EndLine(link), cmark_node_get_end_column(link)) + 1;
    MarkdownList::StoredItem item;
    item.place = place;
    item.name = Keep(PlainText(link), link_from, link_to);
    item.url = Keep(destination, link_from, link_to);
    item.description = Keep(DescriptionSource(text_, from, to), from, to);
    item.type =
        headings_.empty() ? -1 : static_cast<int32_t>(headings_.size() - 1);
    item.method = NearestLabel();
    list_.items_.push_back(item);
  }

  // The text index of the nearest enclosing sub-group label, or -1; this
  // item's own entry is the last of labels_.
  int32_t NearestLabel() {
    for (size_t i = labels_.size() - 1; i-- > 0;) {
      Label& label = labels_[i];
      if (!label.label) continue;
      if (label.index < 0) label.index = AddText(std::move(label.text));
      return label.index;
    }
    return -1;
  }

  // The level of the nearest heading above the item, 0 for none.
  int NearestLevel(const MarkdownList::StoredItem& item) const {
    return item.type < 0 ? 0 : headings_[static_cast<size_t>(item.type)].level;
  }

  int TypeLevel() const {
    std::array<size_t, kMaxLevel + 1> counts{};
    for (const MarkdownList::StoredItem& item : list_.items_) {
      counts[static_cast<size_t>(NearestLevel(item))]++;
    }
    for (int level = kMinTypeLevel; level <= kMaxLevel; ++level) {
      if (counts[static_cast<size_t>(level)] * 10 >= list_.items_.size()) {
        return level;
      }
    }
    return kMinTypeLevel;
  }

  // Turns each item's nearest heading and label into its type and method,
  // and cuts the head and foot.
  void AssignTypes() {
    int type_level = TypeLevel();
    int first_heading = -1;
    int last_heading = -1;
    for (MarkdownList::StoredItem& item : list_.items_) {
      std::array<int, kMaxLevel + 1> above{};
      above.fill(-1);
      if (item.type >= 0) {
        above = headings_[static_cast<size_t>(item.type)].above;
      }
      // The type's heading: of the type level, or the nearest shallower.
      int type_heading = -1;
      for (int level = type_level; level >= 1 && type_heading < 0; --level) {
        type_heading = above[static_cast<size_t>(level)];
      }
      int method_heading = -1;
      for (int level = type_level + 1; level <= kMaxLevel; ++level) {
        int index = above[static_cast<size_t>(level)];
        if (index > type_heading && index > method_heading) {
          method_heading = index;
        }
      }
      item.type = -1;
      if (type_heading >= 0) {
        item.type = headings_[static_cast<size_t>(type_heading)].text;
        if (first_heading < 0) first_heading = type_heading;
        last_heading = type_heading;
      }
      if (method_heading >= 0) {
        item.method = headings_[static_cast<size_t>(method_heading)].text;
      }
    }
    if (first_heading < 0) return;
    list_.head = std::string(text_.substr(
        0,
        lines_.LineStart(headings_[static_cast<size_t>(first_heading)].line)));
    const Heading& last = headings_[static_cast<size_t>(last_heading)];
    for (size_t next = static_cast<size_t>(last_heading) + 1;
         next < headings_.size(); ++next) {
      if (headings_[next].level <= last.level) {
        list_.foot =
            std::string(text_.substr(lines_.LineStart(headings_[next].line)));
        break;
      }
    }
  }

  std::string_view text_;
  LineStarts lines_;
  MarkdownList list_;
  int line_offset_ = 0;  // of the document walked
  std::vector<Heading> headings_;
  std::array<int, kMaxLevel + 1> above_ = MakeNone();
  // For each list item entered and not left, its sub-group label, if it is
  // one.
  std::vector<Label> labels_;

  static std::array<int, kMaxLevel + 1> MakeNone() {
    std::array<int, kMaxLevel + 1> none{};
    none.fill(-1);
    return none;
  }
};

MarkdownList ReadMarkdownList(std::string_view text, ListParse parse) {
  return ListReader(text).Read(parse);
}

}  // namespace enlist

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
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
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
    size_t end = source.find('\n');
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

struct Heading {
  int level = 0;
  std::string text;
  int line = 0;
};

// An item found, before the type level is known.
struct FoundItem {
  ListItem item;
  // The index in `headings` of the nearest heading above the item at each
  // level, or -1.
  std::array<int, kMaxLevel + 1> above{};
  int nearest_level = 0;             // 0 when no heading stands above
  std::optional<std::string> label;  // the nearest sub-group label
};

class ListReader {
 public:
  explicit ListReader(std::string_view text) : text_(text), lines_(text) {
    above_.fill(-1);
  }

  MarkdownList Read() {
    markdown::MarkdownDocument document = markdown::ParseAsGithub(text_);
    markdown::MarkdownIter iter(cmark_iter_new(document.get()));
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
    MarkdownList list;
    AssignTypes(&list);
    return list;
  }

 private:
  void EnterHeading(cmark_node* node) {
    int level = cmark_node_get_heading_level(node);
    if (level < 1 || level > kMaxLevel) level = kMaxLevel;
    headings_.push_back(
        {level, PlainText(node), cmark_node_get_start_line(node)});
    above_[static_cast<size_t>(level)] = static_cast<int>(headings_.size()) - 1;
    for (int deeper = level + 1; deeper <= kMaxLevel; ++deeper) {
      above_[static_cast<size_t>(deeper)] = -1;
    }
    nearest_level_ = level;
  }

  void EnterItem(cmark_node* node) {
    cmark_node* paragraph = cmark_node_first_child(node);
    if (paragraph == nullptr ||
        cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) {
      labels_.push_back(std::nullopt);
      return;
    }
    cmark_node* link = LeadingLink(paragraph, 0);
    if (link == nullptr) {
      // A sub-group label names the method of the items it holds.
      if (HoldsLink(paragraph, 0)) {
        labels_.push_back(std::nullopt);
      } else {
        labels_.push_back(PlainText(paragraph));
      }
      return;
    }
    labels_.push_back(std::nullopt);
    const char* url = cmark_node_get_url(link);
    std::string destination = url != nullptr ? url : "";
    if (destination.starts_with("#")) return;  // a table of contents
    ListPlace place{cmark_node_get_start_line(link),
                    cmark_node_get_start_column(link)};
    if (!web::IsRequestTarget(destination)) {
      not_linked_.push_back({place, PlainText(link), destination});
      return;
    }
    cmark_node* outer = OutermostInline(link, paragraph);
    size_t from = lines_.Offset(cmark_node_get_end_line(outer),
                                cmark_node_get_end_column(outer)) +
                  1;
    size_t to = lines_.Offset(cmark_node_get_end_line(paragraph),
                              cmark_node_get_end_column(paragraph)) +
                1;
    FoundItem found;
    found.item.place = place;
    found.item.name = PlainText(link);
    found.item.url = std::move(destination);
    found.item.description = DescriptionSource(text_, from, to);
    found.above = above_;
    found.nearest_level = nearest_level_;
    // The nearest enclosing label; this item's own entry is the last.
    for (size_t i = labels_.size() - 1; i-- > 0;) {
      if (labels_[i]) {
        found.label = labels_[i];
        break;
      }
    }
    found_.push_back(std::move(found));
  }

  int TypeLevel() const {
    std::array<size_t, kMaxLevel + 1> counts{};
    for (const FoundItem& found : found_) {
      counts[static_cast<size_t>(found.nearest_level)]++;
    }
    for (int level = kMinTypeLevel; level <= kMaxLevel; ++level) {
      if (counts[static_cast<size_t>(level)] * 10 >= found_.size()) {
        return level;
      }
    }
    return kMinTypeLevel;
  }

  void AssignTypes(MarkdownList* list) {
    int type_level = TypeLevel();
    int first_heading = -1;
    int last_heading = -1;
    for (FoundItem& found : found_) {
      // The type's heading: of the type level, or the nearest shallower.
      int type_heading = -1;
      for (int level = type_level; level >= 1 && type_heading < 0; --level) {
        type_heading = found.above[static_cast<size_t>(level)];
      }
      int method_heading = -1;
      for (int level = type_level + 1; level <= kMaxLevel; ++level) {
        int index = found.above[static_cast<size_t>(level)];
        if (index > type_heading && index > method_heading) {
          method_heading = index;
        }
      }
      ListItem& item = found.item;
      if (type_heading >= 0) {
        item.type = headings_[static_cast<size_t>(type_heading)].text;
        if (first_heading < 0) first_heading = type_heading;
        last_heading = type_heading;
      }
      if (method_heading >= 0) {
        item.method = headings_[static_cast<size_t>(method_heading)].text;
      } else if (found.label) {
        item.method = *found.label;
      } else {
        item.method = kGeneralMethod;
      }
      list->items.push_back(std::move(item));
    }
    list->not_linked = std::move(not_linked_);
    if (first_heading < 0) return;
    list->head = std::string(text_.substr(
        0,
        lines_.LineStart(headings_[static_cast<size_t>(first_heading)].line)));
    const Heading& last = headings_[static_cast<size_t>(last_heading)];
    for (size_t next = static_cast<size_t>(last_heading) + 1;
         next < headings_.size(); ++next) {
      if (headings_[next].level <= last.level) {
        list->foot =
            std::string(text_.substr(lines_.LineStart(headings_[next].line)));
        break;
      }
    }
  }

  std::string_view text_;
  LineStarts lines_;
  std::vector<Heading> headings_;
  std::array<int, kMaxLevel + 1> above_{};
  int nearest_level_ = 0;
  // For each list item entered and not left, its sub-group label, if it is
  // one.
  std::vector<std::optional<std::string>> labels_;
  std::vector<FoundItem> found_;
  std::vector<ListSkip> not_linked_;
};

}  // namespace

MarkdownList ReadMarkdownList(std::string_view text) {
  return ListReader(text).Read();
}

}  // namespace enlist

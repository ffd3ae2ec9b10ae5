#include "enlist/html_title.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace enlist {
namespace {

constexpr size_t kNowhere = std::numeric_limits<size_t>::max();

const GumboVector* Children(const GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:  // its contents are its children here
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

const GumboNode* FindTitle(const GumboNode* node) {
  if (isTitleElement(node)) return node;
  const GumboVector* children = Children(node);
  if (children == nullptr) return nullptr;
  for (unsigned i = 0; i < children->length; ++i) {
    const GumboNode* found =
        FindTitle(static_cast<const GumboNode*>(children->data[i]));
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Where the element's start tag stands in `buffer`, or kNowhere for an
// element that the parser made up.
size_t StartOffset(const GumboNode* node, const char* buffer) {
  const GumboStringPiece& tag = node->v.element.original_tag;
  if (tag.data == nullptr || tag.length == 0) return kNowhere;
  return static_cast<size_t>(tag.data - buffer);
}

std::string ElementName(const GumboNode* node) {
  const GumboElement& element = node->v.element;
  GumboStringPiece original = element.original_tag;
  if (original.data != nullptr && original.length > 0) {
    gumbo_tag_from_original_text(&original);
  }
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0) {
    if (const char* fixed = gumbo_normalize_svg_tagname(&original)) {
      return fixed;
    }
  }
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    return gumbo_normalized_tagname(element.tag);
  }
  std::string name(original.data == nullptr ? "" : original.data,
                   original.length);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// The data of the title's first child. `renamed` holds the start offsets of
// the noscript elements that the parse saw under another name.
TitleResult TitleText(const GumboNode* title, const char* buffer,
                      const std::vector<size_t>& renamed) {
  TitleResult result;
  result.found = true;
  const GumboVector& children = title->v.element.children;
  if (children.length == 0) return result;
  const GumboNode* child = static_cast<const GumboNode*>(children.data[0]);
  switch (child->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      if (buffer != nullptr && child->v.element.tag == GUMBO_TAG_NOFRAMES &&
          std::find(renamed.begin(), renamed.end(),
                    StartOffset(child, buffer)) != renamed.end()) {
        result.text = "noscript";
      } else {
        result.text = ElementName(child);
      }
      break;
    case GUMBO_NODE_DOCUMENT:
      break;
    default:
      result.text = child->v.text.text;
  }
  return result;
}

// The real noscript element whose start tag comes first in the source.
const GumboNode* FirstNoscript(const GumboNode* node, const char* buffer,
                               const GumboNode* best) {
  if ((node->type == GUMBO_NODE_ELEMENT) &&
      node->v.element.tag == GUMBO_TAG_NOSCRIPT &&
      node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
      StartOffset(node, buffer) != kNowhere &&
      (best == nullptr ||
       StartOffset(node, buffer) < StartOffset(best, buffer))) {
    best = node;
  }
  const GumboVector* children = Children(node);
  if (children == nullptr) return best;
  for (unsigned i = 0; i < children->length; ++i) {
    best = FirstNoscript(static_cast<const GumboNode*>(children->data[i]),
                         buffer, best);
  }
  return best;
}

bool IsTagEndDelimiter(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' ||
         c == '/' || c == '>';
}

// The offset of the first "</name" (any letter case) from `from` on that
// ends raw text, the way the tokenizer reads it, or kNowhere.
size_t FindRawTextEnd(const std::string& text, size_t from,
                      std::string_view name) {
  for (size_t at = text.find("</", from); at != std::string::npos;
       at = text.find("</", at + 1)) {
    size_t name_end = at + 2 + name.size();
    if (name_end >= text.size()) return kNowhere;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char c = text[at + 2 + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == name[i];
    }
    if (same && IsTagEndDelimiter(text[name_end])) return at;
  }
  return kNowhere;
}

// Makes the noscript element whose start tag spans [at, tag_end) read as
// raw text: gumbo parses with scripting disabled, and "noframes" is the
// element of the same length that every insertion mode takes as raw text
// just as scripting-enabled parsing takes noscript. The names have the same
// length, so no offset moves.
void RenameNoscript(std::string* text, size_t at, size_t tag_end) {
  text->replace(at + 1, 8, "noframes");
  size_t end = FindRawTextEnd(*text, tag_end, "noscript");
  size_t limit = end == kNowhere ? text->size() : end;
  // An end tag that would now close the raw text early is spoilt; it is
  // text either way.
  for (size_t early = FindRawTextEnd(*text, tag_end, "noframes");
       early != kNowhere && early < limit;
       early = FindRawTextEnd(*text, early + 1, "noframes")) {
    (*text)[early + 2] = '_';
  }
  if (end != kNowhere) text->replace(end + 2, 8, "noframes");
}

// The parser builds a page's first part the same whether or not the rest
// follows, and later nodes go after the nodes already in the tree, except
// that foster parenting puts them before an open table. So a prefix is
// enough when its first title has its end tag and no table around it.
constexpr size_t kPrefixBytes = 64 * 1024;

bool InsideTable(const GumboNode* node) {
  for (const GumboNode* up = node->parent; up != nullptr; up = up->parent) {
    if (up->type == GUMBO_NODE_ELEMENT &&
        up->v.element.tag == GUMBO_TAG_TABLE &&
        up->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      return true;
    }
  }
  return false;
}

struct Verdict {
  enum Kind { kUndecided, kAnswer, kRename } kind = kUndecided;
  TitleResult title;       // for kAnswer
  size_t noscript_at = 0;  // for kRename: the start tag's span
  size_t noscript_tag_end = 0;
};

// Parses the first `length` bytes of `text`; for a prefix (`length` below
// the size) the verdict may be kUndecided.
Verdict Examine(const std::string& text, size_t length,
                const std::vector<size_t>& renamed) {
  const char* buffer = text.data();
  bool whole = length == text.size();
  GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, buffer, length);
  const GumboNode* title = FindTitle(output->document);
  const GumboNode* noscript = FirstNoscript(output->document, buffer, nullptr);
  size_t title_at = title == nullptr ? kNowhere : StartOffset(title, buffer);
  Verdict verdict;
  if (noscript != nullptr && StartOffset(noscript, buffer) < title_at) {
    verdict.kind = Verdict::kRename;
    verdict.noscript_at = StartOffset(noscript, buffer);
    verdict.noscript_tag_end =
        verdict.noscript_at + noscript->v.element.original_tag.length;
  } else if (whole || (title != nullptr &&
                       title->v.element.original_end_tag.length > 0 &&
                       !InsideTable(title))) {
    verdict.kind = Verdict::kAnswer;
    if (title != nullptr) verdict.title = TitleText(title, buffer, renamed);
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return verdict;
}

}  // namespace

bool isTitleElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT &&
         node->v.element.tag == GUMBO_TAG_TITLE;
}

TitleResult traverse(const GumboNode* node) {
  const GumboNode* title = FindTitle(node);
  if (title == nullptr) return {};
  return TitleText(title, nullptr, {});
}

TitleResult GetHtmlTitle(std::string_view body) {
  std::string text(body);
  std::vector<size_t> renamed;
  // Each round either answers or renames one more noscript element, whose
  // raw text may change how the rest of the page parses. A round looks at a
  // prefix first, which is enough for most pages (see Examine).
  for (;;) {
    Verdict verdict;
    if (text.size() > 2 * kPrefixBytes) {
      verdict = Examine(text, kPrefixBytes, renamed);
    }
    if (verdict.kind == Verdict::kUndecided) {
      verdict = Examine(text, text.size(), renamed);
    }
    if (verdict.kind == Verdict::kAnswer) return verdict.title;
    RenameNoscript(&text, verdict.noscript_at, verdict.noscript_tag_end);
    renamed.push_back(verdict.noscript_at);
  }
}

}  // namespace enlist

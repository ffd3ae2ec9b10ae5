#include "enlist/gumbo_tree.h"

#include <gumbo.h>

#include <cstddef>
#include <string>

#include "base/ascii.h"

namespace enlist {

const GumboVector* Children(const GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

bool IsTitleElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT &&
         node->v.element.tag == GUMBO_TAG_TITLE;
}

bool HasHtmlAncestor(const GumboNode* node, GumboTag tag) {
  for (const GumboNode* up = node->parent; up != nullptr; up = up->parent) {
    if (up->type == GUMBO_NODE_ELEMENT && up->v.element.tag == tag &&
        up->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      return true;
    }
  }
  return false;
}

size_t StartOffset(const GumboNode* node, const char* buffer) {
  const GumboStringPiece& tag = node->v.element.original_tag;
  if (tag.data == nullptr || tag.length == 0) return std::string::npos;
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
  return base::ToLowerAscii(name);
}

}  // namespace enlist

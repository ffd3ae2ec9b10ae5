#ifndef MARKDOWN_GITHUB_MARKDOWN_H_
#define MARKDOWN_GITHUB_MARKDOWN_H_

#include <cmark-gfm.h>

#include <memory>
#include <string_view>

namespace markdown {

struct MarkdownNodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct MarkdownIterFree {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// A document that cmark-gfm parsed, freed with it.
using MarkdownDocument = std::unique_ptr<cmark_node, MarkdownNodeFree>;
using MarkdownIter = std::unique_ptr<cmark_iter, MarkdownIterFree>;

// `text` parsed as GitHub's renderer parses a README: cmark-gfm with the
// footnotes option and the extensions GitHub runs (autolink,
// strikethrough, table, tagfilter, tasklist). Never fails.
MarkdownDocument ParseAsGithub(std::string_view text);

}  // namespace markdown

#endif  // MARKDOWN_GITHUB_MARKDOWN_H_

/*
 * Parses Markdown with cmark-gfm: registers the extensions, attaches them to a new parser, feeds
 * it the whole text and hands the finished tree to the caller.
 */
#include "markdown/github_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

namespace markdown {
namespace {

struct ParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

// The extensions that GitHub's renderer runs over a README.
constexpr const char* kGithubExtensions[] = {"autolink", "strikethrough",
                                             "table", "tagfilter", "tasklist"};

}  // namespace

MarkdownDocument ParseAsGithub(std::string_view text) {
  // Must precede the lookups below: an extension that is not registered is not found, and its
  // syntax would be skipped silently.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, ParserFree> parser(
      cmark_parser_new(CMARK_OPT_FOOTNOTES));
  for (const char* name : kGithubExtensions) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  // The tree outlives the parser, which is freed on return.
  return MarkdownDocument(cmark_parser_finish(parser.get()));
}

}  // namespace markdown

#ifndef VET_RULES_TEMPLATE_LINKS_H_
#define VET_RULES_TEMPLATE_LINKS_H_

#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "list/list.h"
#include "vet/rules/problem.h"

namespace vet {

// A link or image destination written in a Markdown file of the list.
struct TemplateLink {
  std::string file;          // the file, as messages name it
  json::TextPosition place;  // where the link or image begins
  std::string destination;   // with its escapes and entities undone
};

// The destinations of every link and image of the Markdown text `text` of
// `file`, in text order, as GitHub's renderer finds them: cmark-gfm with the
// footnotes option and the extensions GitHub uses, so that a bare URL that
// the autolink extension turns into a link counts and a link in code does
// not. Links written as HTML tags are not found. Never fails.
std::vector<TemplateLink> FindTemplateLinks(std::string_view file,
                                            std::string_view text);

// The links of the list's two templates, the head's first.
std::vector<TemplateLink> FindTemplateLinks(const list::ListFiles& files);

// What a destination names.
enum class DestinationKind {
  kWeb,    // an http or https URL, or one that begins with "//"
  kFile,   // a path of the list: no scheme, and something before "?" or "#"
  kOther,  // another scheme (mailto:, ftp:) or a fragment or query alone
};

// The kind of `destination`. For kWeb, `*target` is set to the URL to
// request ("https:" put before one that begins with "//"); for kFile to the
// path inside the list: before any "?" or "#", percent-decoded (an escape
// that is not two hexadecimal digits stays as written), without leading
// slashes (GitHub resolves those against the repository's root).
DestinationKind ClassifyDestination(std::string_view destination,
                                    std::string* target);

// "link": each of `links` that names a file of the list in `dir` that is
// not there as ExistsInsideList tells (missing, a loop of links, a look-up
// denied, or a path that leaves the list): "no such file: PATH", PATH as
// PathInList names it with its unprintable characters escaped
// (base::EscapeUnprintable), placed at the link. Other links are left to
// the link check.
void CheckTemplateFiles(const std::string& dir,
                        const std::vector<TemplateLink>& links,
                        std::vector<Problem>* problems);

}  // namespace vet

#endif  // VET_RULES_TEMPLATE_LINKS_H_

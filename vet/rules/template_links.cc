#include "vet/rules/template_links.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "base/ascii.h"
#include "base/quote.h"
#include "list/inside_list.h"
#include "list/path_in_list.h"
#include "markdown/github_markdown.h"
#include "vet/reports/file_names.h"
#include "web/url.h"

namespace vet {
namespace {

// The offsets at which the lines of a text begin.
std::vector<size_t> LineStarts(std::string_view text) {
  std::vector<size_t> starts = {0};
  for (size_t i = text.find('\n'); i != std::string_view::npos;
       i = text.find('\n', i + 1)) {
    starts.push_back(i + 1);
  }
  return starts;
}

// The text that a node's children show, joined: for a link that an
// autolink made, the URL as written.
std::string ChildrenText(cmark_node* node) {
  std::string shown;
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
       child = cmark_node_next(child)) {
    if (const char* literal = cmark_node_get_literal(child)) shown += literal;
  }
  return shown;
}

bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
         (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// What the source of a link or image may begin with: "[" or "![" and the
// start of its text (up to a character that the source may have escaped),
// or, for an autolink, its URL as written, in angle brackets or bare.
std::vector<std::string> Openings(cmark_node* node) {
  cmark_node* first = cmark_node_first_child(node);
  std::string start;
  if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_TEXT) {
    std::string_view literal = cmark_node_get_literal(first);
    auto punctuation =
        std::find_if(literal.begin(), literal.end(), IsAsciiPunctuation);
    start =
        literal.substr(0, static_cast<size_t>(punctuation - literal.begin()));
  } else if (first != nullptr &&
             cmark_node_get_type(first) == CMARK_NODE_IMAGE) {
    start = "![";
  }
  if (cmark_node_get_type(node) == CMARK_NODE_IMAGE) return {"![" + start};
  std::vector<std::string> openings = {"[" + start};
  std::string shown = ChildrenText(node);
  if (!shown.empty()) {
    openings.push_back("<" + shown);
    openings.push_back(shown);
  }
  return openings;
}

// Finds the places of the links of one text. cmark-gfm gives the place of
// a link from its inline parser, but not of one that the autolink
// extension makes, and it misplaces links on a paragraph's later lines that
// begin with blanks. So a place is taken only where the link's source
// begins; else the source is looked for after the link placed before it,
// within the link's block. Each place costs a look-up in the line starts,
// never a scan from the text's start, so that a template of many links is
// placed in time that grows with its size alone.
class Placer {
 public:
  explicit Placer(std::string_view text)
      : text_(text), line_starts_(LineStarts(text)) {}

  json::TextPosition Place(cmark_node* node) {
    std::vector<std::string> openings = Openings(node);
    int line = cmark_node_get_start_line(node);
    int column = cmark_node_get_start_column(node);
    size_t given = std::string_view::npos;
    if (line > 0 && column > 0) {
      given = Offset(line, column);
      for (const std::string& opening : openings) {
        if (text_.substr(given).starts_with(opening)) return Found(given);
      }
    }
    size_t from = cursor_;
    size_t to = text_.size();
    for (cmark_node* up = cmark_node_parent(node); up != nullptr;
         up = cmark_node_parent(up)) {
      int block_line = cmark_node_get_start_line(up);
      int block_column = cmark_node_get_start_column(up);
      if (block_line > 0 && block_column > 0) {
        from = std::max(from, Offset(block_line, block_column));
        to = EndOfLine(cmark_node_get_end_line(up));
        break;
      }
    }
    // Within the block, and each opening only up to the nearest found so
    // far: an opening that the source does not use (an autolink's for a
    // link written with brackets) must not cost a scan to the block's end
    // for every link of a long paragraph.
    std::string_view block =
        from < to ? text_.substr(from, to - from) : std::string_view();
    size_t best = std::string_view::npos;
    for (const std::string& opening : openings) {
      size_t limit = best == std::string_view::npos
                         ? block.size()
                         : std::min(block.size(), best + opening.size());
      best = std::min(best, block.substr(0, limit).find(opening));
    }
    if (best != std::string_view::npos) return Found(from + best);
    return Found(given != std::string_view::npos ? given : from);
  }

 private:
  size_t Offset(int line, int column) const {
    size_t index = std::min(static_cast<size_t>(line), line_starts_.size()) - 1;
    return std::min(line_starts_[index] + static_cast<size_t>(column) - 1,
                    text_.size());
  }

  // Just past the line end of the line `line` (from 1); the text's end for
  // its last line, or for a line that is not known.
  size_t EndOfLine(int line) const {
    if (line <= 0 || static_cast<size_t>(line) >= line_starts_.size()) {
      return text_.size();
    }
    return line_starts_[static_cast<size_t>(line)];
  }

  json::TextPosition Found(size_t offset) {
    cursor_ = std::max(cursor_, offset);
    // The line is the last that starts at or before the offset; the column
    // counts bytes, as json::PositionOf does.
    auto after =
        std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    size_t line = static_cast<size_t>(after - line_starts_.begin());
    return json::TextPosition{line, offset - line_starts_[line - 1] + 1};
  }

  std::string_view text_;
  std::vector<size_t> line_starts_;
  size_t cursor_ = 0;
};

bool HasWebScheme(std::string_view value) {
  return base::EqualsLowerAscii(value.substr(0, 5), "http:") ||
         base::EqualsLowerAscii(value.substr(0, 6), "https:");
}

}  // namespace

std::vector<TemplateLink> FindTemplateLinks(std::string_view file,
                                            std::string_view text) {
  markdown::MarkdownDocument document = markdown::ParseAsGithub(text);

  std::vector<TemplateLink> links;
  Placer placer(text);
  markdown::MarkdownIter iter(cmark_iter_new(document.get()));
  for (cmark_event_type event = cmark_iter_next(iter.get());
       event != CMARK_EVENT_DONE; event = cmark_iter_next(iter.get())) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter.get());
    cmark_node_type type = cmark_node_get_type(node);
    if (type != CMARK_NODE_LINK && type != CMARK_NODE_IMAGE) continue;
    const char* url = cmark_node_get_url(node);
    links.push_back(
        TemplateLink{std::string(file), placer.Place(node), url ? url : ""});
  }
  return links;
}

std::vector<TemplateLink> FindTemplateLinks(const list::ListFiles& files) {
  std::vector<TemplateLink> links =
      FindTemplateLinks(catalog::kHeadTemplate, files.head.text);
  std::vector<TemplateLink> foot =
      FindTemplateLinks(catalog::kFootTemplate, files.foot.text);
  links.insert(links.end(), std::make_move_iterator(foot.begin()),
               std::make_move_iterator(foot.end()));
  return links;
}

DestinationKind ClassifyDestination(std::string_view destination,
                                    std::string* target) {
  target->clear();
  web::ParsedUrl url;
  std::string_view path;
  if (web::ParseUrl(destination, &url).ok()) {
    if (url.scheme == "http" || url.scheme == "https") {
      *target = std::string(destination);
      return DestinationKind::kWeb;
    }
    if (!url.scheme.empty()) return DestinationKind::kOther;
    if (url.has_authority) {
      *target = "https:" + std::string(destination);
      return DestinationKind::kWeb;
    }
    path = url.path;
  } else {
    // The link check tells what is wrong with a web URL; any other value
    // is taken as the path it is written as.
    if (HasWebScheme(destination)) {
      *target = std::string(destination);
      return DestinationKind::kWeb;
    }
    path = destination.substr(0, destination.find_first_of("?#"));
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return DestinationKind::kOther;
  *target = std::string(path);
  return DestinationKind::kFile;
}

void CheckTemplateFiles(const std::string& dir,
                        const std::vector<TemplateLink>& links,
                        std::vector<Problem>* problems) {
  std::string path;
  std::string root;
  bool root_found = list::RealListDirectory(dir, &root).ok();
  for (const TemplateLink& link : links) {
    if (ClassifyDestination(link.destination, &path) !=
        DestinationKind::kFile) {
      continue;
    }
    if (root_found && list::ExistsInsideList(root, dir, path)) continue;
    // The path is percent-decoded: it may hold any byte.
    Problem problem =
        FileProblem(link.file, "link",
                    "no such file: " +
                        base::EscapeUnprintable(list::PathInList(dir, path)));
    problem.line = link.place.line;
    problem.column = link.place.column;
    problems->push_back(std::move(problem));
  }
}

}  // namespace vet

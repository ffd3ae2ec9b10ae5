#include "enlist/html_title.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "enlist/gumbo_tree.h"
#include "enlist/nesting_scan.h"
#include "enlist/noscript_rename.h"
#include "enlist/parse_arena.h"

namespace enlist {
namespace {

constexpr size_t kNowhere = std::string::npos;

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
      if (child->v.element.tag == GUMBO_TAG_NOFRAMES &&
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

// The parser builds a page's first part the same whether or not the rest
// follows, and later nodes go after the nodes already in the tree, except
// that foster parenting puts them before an open table. So a prefix is
// enough when its first title has its end tag and no table around it.
constexpr size_t kPrefixBytes = 64 * 1024;

// One parse of the first `length` bytes of `text`, with what the search
// needs from its tree.
class PageParse {
 public:
  PageParse(const std::string& text, size_t length, const TitleLimits& limits)
      : buffer_(text.data()),
        length_(length),
        arena_(limits.max_parse_bytes, limits.max_parse_time) {
    // Gumbo's scope checks walk the stack of open elements, which makes deep
    // nesting quadratic; a linear scan turns such pages away first.
    if (EstimateNesting(std::string_view(buffer_, length), limits.max_depth,
                        limits.max_scope_steps)
            .over_limits) {
      return;
    }
    output_ = arena_.Parse(buffer_, length);
    if (output_ == nullptr) return;
    title_ = FindInTree(output_->document, IsTitleElement);
    if (title_ != nullptr) title_at_ = StartOffset(title_, buffer_);
    FindInTree(output_->document, [&](const GumboNode* node) {
      if (node->type != GUMBO_NODE_ELEMENT) return false;
      const GumboElement& element = node->v.element;
      size_t at = StartOffset(node, buffer_);
      if (at == kNowhere) return false;
      if (element.tag == GUMBO_TAG_TITLE) {
        first_title_at_ = std::min(first_title_at_, at);
        if (!HasHtmlAncestor(node, GUMBO_TAG_NOSCRIPT)) {
          first_kept_title_at_ = std::min(first_kept_title_at_, at);
        }
      }
      if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
      TagSpan tag{at, at + element.original_tag.length};
      if (element.tag == GUMBO_TAG_NOSCRIPT) noscripts_.push_back(tag);
      if (element.tag == GUMBO_TAG_NOFRAMES) noframes_.push_back(tag);
      if (element.tag == GUMBO_TAG_FRAMESET) {
        first_frameset_at_ = std::min(first_frameset_at_, at);
      }
      return false;
    });
    auto by_offset = [](const TagSpan& a, const TagSpan& b) {
      return a.at < b.at;
    };
    std::sort(noscripts_.begin(), noscripts_.end(), by_offset);
    std::sort(noframes_.begin(), noframes_.end(), by_offset);
  }

  bool ok() const { return output_ != nullptr; }
  const char* buffer() const { return buffer_; }
  // The first title in document order, and where it starts.
  const GumboNode* title() const { return title_; }
  size_t title_at() const { return title_at_; }
  // The title, in any namespace, that starts first in the source.
  size_t first_title_at() const { return first_title_at_; }
  // The same for the titles that no noscript element holds.
  size_t first_kept_title_at() const { return first_kept_title_at_; }
  size_t length() const { return length_; }
  size_t first_frameset_at() const { return first_frameset_at_; }
  // The HTML noscript and noframes elements, in source order.
  const std::vector<TagSpan>& noscripts() const { return noscripts_; }
  const std::vector<TagSpan>& noframes() const { return noframes_; }

  // The noscript element that must be renamed before this tree tells the
  // answer: the first one, when it comes before the title.
  const TagSpan* NoscriptFirst() const {
    if (noscripts_.empty() || noscripts_.front().at >= title_at_) {
      return nullptr;
    }
    return &noscripts_.front();
  }

 private:
  const char* buffer_;
  size_t length_;
  ParseArena arena_;
  GumboOutput* output_ = nullptr;
  const GumboNode* title_ = nullptr;
  size_t title_at_ = kNowhere;
  size_t first_title_at_ = kNowhere;
  size_t first_kept_title_at_ = kNowhere;
  size_t first_frameset_at_ = kNowhere;
  std::vector<TagSpan> noscripts_;
  std::vector<TagSpan> noframes_;
};

struct Verdict {
  enum Kind { kUndecided, kAnswer, kRename, kUnreadable } kind = kUndecided;
  TitleResult title;  // for kAnswer
  TagSpan noscript;   // for kRename
};

std::vector<size_t> Offsets(const std::vector<TagSpan>& tags) {
  std::vector<size_t> offsets;
  for (const TagSpan& tag : tags) offsets.push_back(tag.at);
  return offsets;
}

// What a parse of `text` tells when the noscript elements at `renamed` have
// been renamed: for a prefix, it may tell nothing yet.
Verdict Judge(const PageParse& parse, bool whole,
              const std::vector<TagSpan>& renamed) {
  Verdict verdict;
  if (!parse.ok()) {
    verdict.kind = Verdict::kUnreadable;
  } else if (const TagSpan* noscript = parse.NoscriptFirst()) {
    verdict.kind = Verdict::kRename;
    verdict.noscript = *noscript;
  } else if (const GumboNode* title = parse.title();
             whole || (title != nullptr &&
                       title->v.element.original_end_tag.length > 0 &&
                       !HasHtmlAncestor(title, GUMBO_TAG_TABLE))) {
    verdict.kind = Verdict::kAnswer;
    if (title != nullptr) {
      verdict.title = TitleText(title, parse.buffer(), Offsets(renamed));
    }
  }
  return verdict;
}

base::Status Unreadable() {
  return base::Status::Error("the page cannot be read");
}

// Whether `tags`, in source order, has one at `at`.
bool HasTagAt(const std::vector<TagSpan>& tags, size_t at) {
  auto found = std::lower_bound(
      tags.begin(), tags.end(), at,
      [](const TagSpan& tag, size_t where) { return tag.at < where; });
  return found != tags.end() && found->at == at;
}

// The noscript elements of `parse` past offset `after` and before its first
// title that no noscript element holds, with the noframes elements that were
// guessed renames, in source order.
std::vector<TagSpan> Guesses(const PageParse& parse, size_t after,
                             const std::vector<TagSpan>& guessed) {
  std::vector<TagSpan> guesses;
  auto wanted = [&](const TagSpan& tag) {
    return (after == kNowhere || tag.at > after) &&
           tag.at < parse.first_kept_title_at();
  };
  for (const TagSpan& tag : parse.noscripts()) {
    if (wanted(tag)) guesses.push_back(tag);
  }
  for (const TagSpan& tag : parse.noframes()) {
    if (wanted(tag) && HasTagAt(guessed, tag.at)) {
      guesses.push_back(tag);
    }
  }
  std::sort(guesses.begin(), guesses.end(),
            [](const TagSpan& a, const TagSpan& b) { return a.at < b.at; });
  return guesses;
}

// Renaming one noscript element at a time, until the first title comes
// before any, costs a parse for each. Instead the search renames at once all
// that one parse shows before its first title, and checks the result in the
// next parse: whether a start tag becomes an element depends only on the
// text before it, and "noframes" becomes an element wherever "noscript"
// would, but in frameset modes and inside a noscript element in the head.
// So a guess that shows as a noframes element, with no noscript element,
// title or frameset before it, is the element that one-at-a-time renaming
// would have renamed next, whether that looked at a prefix or the whole
// page; and one that does not show is no element, unless a frameset took
// the body away. A prefix shows the elements whose tags it holds as the whole
// page does. The renames proven stay; past the first that fails, the guesses
// come from the latest parse.
enum class Outcome { kAnswer, kNext, kWhole };

Outcome Advance(const PageParse& parse, bool whole,
                std::vector<TagSpan>* renamed, std::vector<TagSpan>* guessed,
                bool* one_at_a_time, TitleResult* answer) {
  size_t wrong_at = std::min(
      {parse.noscripts().empty() ? kNowhere : parse.noscripts().front().at,
       parse.first_title_at(), parse.first_frameset_at()});
  size_t proven = 0;
  while (proven < guessed->size() && (*guessed)[proven].at < wrong_at &&
         HasTagAt(parse.noframes(), (*guessed)[proven].at)) {
    ++proven;
  }
  renamed->insert(renamed->end(), guessed->begin(),
                  guessed->begin() + static_cast<ptrdiff_t>(proven));
  if (proven < guessed->size()) {
    std::vector<TagSpan> rest(guessed->begin() + static_cast<ptrdiff_t>(proven),
                              guessed->end());
    if (wrong_at < rest.front().at) {
      if (!parse.noscripts().empty() &&
          parse.noscripts().front().at == wrong_at) {
        renamed->push_back(parse.noscripts().front());
        *guessed = Guesses(parse, wrong_at, rest);
      } else {
        guessed->clear();  // a title or a frameset: one at a time
      }
      return Outcome::kNext;
    }
    if (!whole && rest.front().end > parse.length()) {
      *guessed = std::move(rest);  // past the prefix
      return Outcome::kWhole;
    }
    // Not an element then, unless a frameset took the body away with it;
    // the guesses would go the same way again.
    if (parse.first_frameset_at() != kNowhere) {
      guessed->clear();
      *one_at_a_time = true;
      return Outcome::kNext;
    }
    *guessed = Guesses(parse, rest.front().at, rest);
    return Outcome::kNext;
  }
  // The text parsed is now the page as renaming one at a time makes it.
  Verdict verdict = Judge(parse, whole, *renamed);
  switch (verdict.kind) {
    case Verdict::kAnswer:
      *answer = verdict.title;
      return Outcome::kAnswer;
    case Verdict::kRename:
      renamed->push_back(verdict.noscript);
      *guessed = Guesses(parse, verdict.noscript.at, {});
      return Outcome::kNext;
    default:
      guessed->clear();
      return Outcome::kWhole;
  }
}

base::Status SearchTitle(std::string_view body, const TitleLimits& limits,
                         TitleSearchStats* stats, TitleResult* answer) {
  const bool long_page = body.size() > 2 * kPrefixBytes;
  std::vector<TagSpan> renamed;  // as renaming one at a time would, in order
  std::vector<TagSpan> guessed;
  int whole_parses = 0;
  bool one_at_a_time = false;
  for (;;) {
    if (one_at_a_time) guessed.clear();
    std::string text = RenameNoscripts(body, renamed, &guessed);
    Outcome outcome = Outcome::kWhole;
    // A prefix parse is enough for most pages (see kPrefixBytes); a prefix
    // past the limits leaves the whole page past them too.
    if (long_page) {
      ++stats->prefix_parses;
      PageParse prefix(text, kPrefixBytes, limits);
      if (!prefix.ok()) return Unreadable();
      outcome =
          Advance(prefix, false, &renamed, &guessed, &one_at_a_time, answer);
    }
    if (outcome == Outcome::kWhole) {
      if (++whole_parses > limits.max_whole_parses) return Unreadable();
      ++stats->whole_parses;
      PageParse parse(text, text.size(), limits);
      if (!parse.ok()) return Unreadable();
      outcome =
          Advance(parse, true, &renamed, &guessed, &one_at_a_time, answer);
    }
    if (outcome == Outcome::kAnswer) return base::Status::Ok();
  }
}

}  // namespace

base::Status GetHtmlTitle(std::string_view body, TitleResult* title,
                          const TitleLimits& limits, TitleSearchStats* stats) {
  TitleSearchStats ignored;
  if (stats == nullptr) stats = &ignored;
  *stats = TitleSearchStats();
  *title = TitleResult();
  // Memory can run out for the copy of the page and the walks of a tree as
  // it can for gumbo, whose arena frees itself on the way out.
  base::Status status;
  try {
    status = SearchTitle(body, limits, stats, title);
  } catch (const std::bad_alloc&) {
    status = Unreadable();
  }
  if (!status.ok()) *title = TitleResult();
  return status;
}

}  // namespace enlist

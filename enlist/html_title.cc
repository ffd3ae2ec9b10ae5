#include "enlist/html_title.h"

#include <gumbo.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ascii.h"
#include "enlist/nesting_scan.h"

namespace enlist {
namespace {

constexpr size_t kNowhere = std::numeric_limits<size_t>::max();

// Holds every block that gumbo takes during one parse, so that a parse cut
// short at a limit is freed as well as a whole tree, and a deep tree without
// gumbo's recursive walk. Gumbo is C: the allocator leaves a parse that goes
// past a limit by longjmp back to Parse, skipping only C frames.
//
// Gumbo takes and frees small blocks by the million; they come from chunks,
// by size class, and freed ones wait on a list of their class. Larger ones
// come from malloc, linked so that they can be freed at the end.
class ParseArena {
 public:
  ParseArena(size_t max_bytes, std::chrono::nanoseconds max_time)
      : max_bytes_(max_bytes), deadline_(ThreadCpuTime() + max_time) {}

  ~ParseArena() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      std::free(chunks_);
      chunks_ = next;
    }
    while (larges_ != nullptr) {
      Large* next = larges_->next;
      std::free(larges_);
      larges_ = next;
    }
  }

  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // The tree of `length` bytes at `buffer`, in this arena; nullptr for a
  // parse past the limits.
  GumboOutput* Parse(const char* buffer, size_t length) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Allocate;
    options.deallocator = &Deallocate;
    options.userdata = this;
    // Each error record copies the stack of open elements.
    options.max_errors = 0;
    if (setjmp(escape_) != 0) return nullptr;
    return gumbo_parse_with_options(&options, buffer, length);
  }

 private:
  // Gumbo's structures hold pointers, sizes and enums, which 8-byte
  // alignment serves. Each block follows a word with its size class, 0 for
  // a large block.
  static constexpr size_t kWord = sizeof(uint64_t);
  static constexpr size_t kSmallMost = 1024;
  static constexpr size_t kClasses = kSmallMost / kWord + 1;
  static constexpr size_t kChunkBytes = 64 * 1024;

  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
  };
  struct Large {
    Large* previous;
    Large* next;
    size_t bytes;         // with this header
    uint64_t size_class;  // 0: the word before the block
  };
  struct FreeBlock {
    FreeBlock* next;
  };
  static_assert(sizeof(Large) % alignof(std::max_align_t) == 0 &&
                offsetof(Large, size_class) == sizeof(Large) - kWord);

  // How often the allocator looks at the clock, which costs about as much
  // as a thousand allocations. Gumbo takes a block for every token and
  // node, and does little between two.
  static constexpr unsigned kCallsPerClockLook = 4096;

  static std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::nanoseconds(now.tv_nsec);
  }

  [[noreturn]] void Escape() { std::longjmp(escape_, 1); }

  static void* Allocate(void* user, size_t size) {
    ParseArena* arena = static_cast<ParseArena*>(user);
    if (++arena->calls_ % kCallsPerClockLook == 0 &&
        ThreadCpuTime() > arena->deadline_) {
      arena->Escape();
    }
    if (size <= kSmallMost) return arena->AllocateSmall(size);
    size_t room = arena->max_bytes_ - arena->used_;
    if (size > room || sizeof(Large) + size > room) arena->Escape();
    Large* large = static_cast<Large*>(std::malloc(sizeof(Large) + size));
    if (large == nullptr) arena->Escape();
    large->previous = nullptr;
    large->next = arena->larges_;
    large->bytes = sizeof(Large) + size;
    large->size_class = 0;
    if (arena->larges_ != nullptr) arena->larges_->previous = large;
    arena->larges_ = large;
    arena->used_ += large->bytes;
    return large + 1;
  }

  void* AllocateSmall(size_t size) {
    size_t size_class = std::max<size_t>(1, (size + kWord - 1) / kWord);
    if (FreeBlock* block = free_[size_class]) {
      free_[size_class] = block->next;
      return block;
    }
    size_t bytes = kWord + size_class * kWord;
    if (static_cast<size_t>(end_ - next_) < bytes) {
      if (kChunkBytes > max_bytes_ - used_) Escape();
      Chunk* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
      if (chunk == nullptr) Escape();
      chunk->next = chunks_;
      chunks_ = chunk;
      used_ += kChunkBytes;
      next_ = reinterpret_cast<char*>(chunk + 1);
      end_ = reinterpret_cast<char*>(chunk) + kChunkBytes;
    }
    uint64_t* word = reinterpret_cast<uint64_t*>(next_);
    *word = size_class;
    next_ += bytes;
    return word + 1;
  }

  static void Deallocate(void* user, void* pointer) {
    if (pointer == nullptr) return;
    ParseArena* arena = static_cast<ParseArena*>(user);
    uint64_t size_class = static_cast<uint64_t*>(pointer)[-1];
    if (size_class != 0) {
      FreeBlock* block = static_cast<FreeBlock*>(pointer);
      block->next = arena->free_[size_class];
      arena->free_[size_class] = block;
      return;
    }
    Large* large = static_cast<Large*>(pointer) - 1;
    if (large->previous != nullptr) {
      large->previous->next = large->next;
    } else {
      arena->larges_ = large->next;
    }
    if (large->next != nullptr) large->next->previous = large->previous;
    arena->used_ -= large->bytes;
    std::free(large);
  }

  size_t used_ = 0;  // chunks and large blocks
  size_t max_bytes_;
  std::chrono::nanoseconds deadline_;
  unsigned calls_ = 0;
  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;  // the free part of the newest chunk
  char* end_ = nullptr;
  FreeBlock* free_[kClasses] = {};
  Large* larges_ = nullptr;
  std::jmp_buf escape_;
};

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

// The first node of the subtree of `root`, parents before children, that
// `pick` accepts, or nullptr. A loop rather than recursion: a tree can be
// as deep as the parse's memory allows.
template <typename Pick>
const GumboNode* FindInTree(const GumboNode* root, Pick pick) {
  struct Level {
    const GumboVector* children;
    unsigned next;
  };
  std::vector<Level> levels;
  const GumboNode* node = root;
  for (;;) {
    if (pick(node)) return node;
    const GumboVector* children = Children(node);
    if (children != nullptr && children->length > 0) {
      levels.push_back({children, 0});
    }
    while (!levels.empty() &&
           levels.back().next == levels.back().children->length) {
      levels.pop_back();
    }
    if (levels.empty()) return nullptr;
    Level& level = levels.back();
    node = static_cast<const GumboNode*>(level.children->data[level.next++]);
  }
}

const GumboNode* FindTitle(const GumboNode* node) {
  return FindInTree(node, isTitleElement);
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
  return catalog::ToLowerAscii(name);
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

bool IsTagEndDelimiter(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' ||
         c == '/' || c == '>';
}

// The offset of the first "</name" (any letter case) from `from` on, and
// before `before`, that ends raw text, the way the tokenizer reads it, or
// kNowhere.
size_t FindRawTextEnd(const std::string& text, size_t from,
                      std::string_view name, size_t before = kNowhere) {
  for (size_t at = text.find("</", from);
       at != std::string::npos && at < before; at = text.find("</", at + 1)) {
    size_t name_end = at + 2 + name.size();
    if (name_end >= text.size()) return kNowhere;
    if (catalog::EqualsLowerAscii(
            std::string_view(text).substr(at + 2, name.size()), name) &&
        IsTagEndDelimiter(text[name_end])) {
      return at;
    }
  }
  return kNowhere;
}

// Makes the noscript element whose start tag spans [at, tag_end) read as
// raw text: gumbo parses with scripting disabled, and "noframes" is the
// element of the same length that every insertion mode takes as raw text
// just as scripting-enabled parsing takes noscript. The names have the same
// length, so no offset moves. Returns where the raw text ends: the offset of
// its end tag, or kNowhere when it runs to the end of the text.
size_t RenameNoscript(std::string* text, size_t at, size_t tag_end) {
  text->replace(at + 1, 8, "noframes");
  size_t end = FindRawTextEnd(*text, tag_end, "noscript");
  size_t limit = end == kNowhere ? text->size() : end;
  // An end tag that would now close the raw text early is spoilt; it is
  // text either way.
  // (Looking no further than the end: with many elements renamed at once,
  // looking to the end of the page each time would cost as many passes.)
  for (size_t early = FindRawTextEnd(*text, tag_end, "noframes", limit);
       early != kNowhere;
       early = FindRawTextEnd(*text, early + 1, "noframes", limit)) {
    (*text)[early + 2] = '_';
  }
  if (end != kNowhere) text->replace(end + 2, 8, "noframes");
  return end;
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

bool InsideNoscript(const GumboNode* node) {
  for (const GumboNode* up = node->parent; up != nullptr; up = up->parent) {
    if (up->type == GUMBO_NODE_ELEMENT &&
        up->v.element.tag == GUMBO_TAG_NOSCRIPT &&
        up->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      return true;
    }
  }
  return false;
}

// A noscript start tag: where it stands and where it ends.
struct Tag {
  size_t at = 0;
  size_t end = 0;
};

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
    title_ = FindTitle(output_->document);
    if (title_ != nullptr) title_at_ = StartOffset(title_, buffer_);
    FindInTree(output_->document, [&](const GumboNode* node) {
      if (node->type != GUMBO_NODE_ELEMENT) return false;
      const GumboElement& element = node->v.element;
      size_t at = StartOffset(node, buffer_);
      if (at == kNowhere) return false;
      if (element.tag == GUMBO_TAG_TITLE) {
        first_title_at_ = std::min(first_title_at_, at);
        if (!InsideNoscript(node)) {
          first_kept_title_at_ = std::min(first_kept_title_at_, at);
        }
      }
      if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
      Tag tag{at, at + element.original_tag.length};
      if (element.tag == GUMBO_TAG_NOSCRIPT) noscripts_.push_back(tag);
      if (element.tag == GUMBO_TAG_NOFRAMES) noframes_.push_back(tag);
      if (element.tag == GUMBO_TAG_FRAMESET) {
        first_frameset_at_ = std::min(first_frameset_at_, at);
      }
      return false;
    });
    auto by_offset = [](const Tag& a, const Tag& b) { return a.at < b.at; };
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
  const std::vector<Tag>& noscripts() const { return noscripts_; }
  const std::vector<Tag>& noframes() const { return noframes_; }

  // The noscript element that must be renamed before this tree tells the
  // answer: the first one, when it comes before the title.
  const Tag* NoscriptFirst() const {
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
  std::vector<Tag> noscripts_;
  std::vector<Tag> noframes_;
};

struct Verdict {
  enum Kind { kUndecided, kAnswer, kRename, kUnreadable } kind = kUndecided;
  TitleResult title;  // for kAnswer
  Tag noscript;       // for kRename
};

std::vector<size_t> Offsets(const std::vector<Tag>& tags) {
  std::vector<size_t> offsets;
  for (const Tag& tag : tags) offsets.push_back(tag.at);
  return offsets;
}

// What a parse of `text` tells when the noscript elements at `renamed` have
// been renamed: for a prefix, it may tell nothing yet.
Verdict Judge(const PageParse& parse, bool whole,
              const std::vector<Tag>& renamed) {
  Verdict verdict;
  if (!parse.ok()) {
    verdict.kind = Verdict::kUnreadable;
  } else if (const Tag* noscript = parse.NoscriptFirst()) {
    verdict.kind = Verdict::kRename;
    verdict.noscript = *noscript;
  } else if (const GumboNode* title = parse.title();
             whole || (title != nullptr &&
                       title->v.element.original_end_tag.length > 0 &&
                       !InsideTable(title))) {
    verdict.kind = Verdict::kAnswer;
    if (title != nullptr) {
      verdict.title = TitleText(title, parse.buffer(), Offsets(renamed));
    }
  }
  return verdict;
}

catalog::Status Unreadable() {
  return catalog::Status::Error("the page cannot be read");
}

// Whether `tags`, in source order, has one at `at`.
bool HasTagAt(const std::vector<Tag>& tags, size_t at) {
  auto found = std::lower_bound(
      tags.begin(), tags.end(), at,
      [](const Tag& tag, size_t where) { return tag.at < where; });
  return found != tags.end() && found->at == at;
}

// The page with the noscript elements at `renamed`, then those at `guessed`,
// renamed in source order. A guess inside the raw text of an earlier one is
// dropped from `guessed`.
std::string Renamed(std::string_view body, const std::vector<Tag>& renamed,
                    std::vector<Tag>* guessed) {
  std::string text(body);
  bool any = false;
  size_t raw_end = 0;
  for (const Tag& tag : renamed) {
    raw_end = RenameNoscript(&text, tag.at, tag.end);
    any = true;
  }
  std::vector<Tag> kept;
  for (const Tag& tag : *guessed) {
    if (any && (raw_end == kNowhere || tag.at <= raw_end)) continue;
    raw_end = RenameNoscript(&text, tag.at, tag.end);
    any = true;
    kept.push_back(tag);
  }
  *guessed = std::move(kept);
  return text;
}

// The noscript elements of `parse` past offset `after` and before its first
// title that no noscript element holds, with the noframes elements that were
// guessed renames, in source order.
std::vector<Tag> Guesses(const PageParse& parse, size_t after,
                         const std::vector<Tag>& guessed) {
  std::vector<Tag> guesses;
  auto wanted = [&](const Tag& tag) {
    return (after == kNowhere || tag.at > after) &&
           tag.at < parse.first_kept_title_at();
  };
  for (const Tag& tag : parse.noscripts()) {
    if (wanted(tag)) guesses.push_back(tag);
  }
  for (const Tag& tag : parse.noframes()) {
    if (wanted(tag) && HasTagAt(guessed, tag.at)) {
      guesses.push_back(tag);
    }
  }
  std::sort(guesses.begin(), guesses.end(),
            [](const Tag& a, const Tag& b) { return a.at < b.at; });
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

Outcome Advance(const PageParse& parse, bool whole, std::vector<Tag>* renamed,
                std::vector<Tag>* guessed, bool* one_at_a_time,
                TitleResult* answer) {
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
    std::vector<Tag> rest(guessed->begin() + static_cast<ptrdiff_t>(proven),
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

catalog::Status SearchTitle(std::string_view body, const TitleLimits& limits,
                            TitleSearchStats* stats, TitleResult* answer) {
  const bool long_page = body.size() > 2 * kPrefixBytes;
  std::vector<Tag> renamed;  // as renaming one at a time would, in order
  std::vector<Tag> guessed;
  int whole_parses = 0;
  bool one_at_a_time = false;
  for (;;) {
    if (one_at_a_time) guessed.clear();
    std::string text = Renamed(body, renamed, &guessed);
    Outcome outcome = Outcome::kWhole;
    // A prefix parse is enough for most pages (see InsideTable); a prefix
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
    if (outcome == Outcome::kAnswer) return catalog::Status::Ok();
  }
}

}  // namespace

bool isTitleElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT &&
         node->v.element.tag == GUMBO_TAG_TITLE;
}

catalog::Status GetHtmlTitle(std::string_view body, TitleResult* title,
                             const TitleLimits& limits,
                             TitleSearchStats* stats) {
  TitleSearchStats ignored;
  if (stats == nullptr) stats = &ignored;
  *stats = TitleSearchStats();
  *title = TitleResult();
  // Memory can run out for the copy of the page and the walks of a tree as
  // it can for gumbo, whose arena frees itself on the way out.
  catalog::Status status;
  try {
    status = SearchTitle(body, limits, stats, title);
  } catch (const std::bad_alloc&) {
    status = Unreadable();
  }
  if (!status.ok()) *title = TitleResult();
  return status;
}

}  // namespace enlist

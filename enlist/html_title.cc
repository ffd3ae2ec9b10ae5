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
const GumboNode* FirstNoscript(const GumboNode* root, const char* buffer) {
  const GumboNode* best = nullptr;
  FindInTree(root, [&](const GumboNode* node) {
    if (node->type == GUMBO_NODE_ELEMENT &&
        node->v.element.tag == GUMBO_TAG_NOSCRIPT &&
        node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
        StartOffset(node, buffer) != kNowhere &&
        (best == nullptr ||
         StartOffset(node, buffer) < StartOffset(best, buffer))) {
      best = node;
    }
    return false;
  });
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
  enum Kind { kUndecided, kAnswer, kRename, kUnreadable } kind = kUndecided;
  TitleResult title;       // for kAnswer
  size_t noscript_at = 0;  // for kRename: the start tag's span
  size_t noscript_tag_end = 0;
};

// Parses the first `length` bytes of `text`; for a prefix (`length` below
// the size) the verdict may be kUndecided.
Verdict Examine(const std::string& text, size_t length,
                const std::vector<size_t>& renamed, const TitleLimits& limits) {
  const char* buffer = text.data();
  bool whole = length == text.size();
  Verdict verdict;
  // Gumbo's scope checks walk the stack of open elements, which makes deep
  // nesting quadratic; a linear scan turns such pages away first.
  if (EstimateNesting(std::string_view(buffer, length), limits.max_depth,
                      limits.max_scope_steps)
          .over_limits) {
    verdict.kind = Verdict::kUnreadable;
    return verdict;
  }
  ParseArena arena(limits.max_parse_bytes, limits.max_parse_time);
  GumboOutput* output = arena.Parse(buffer, length);
  if (output == nullptr) {
    verdict.kind = Verdict::kUnreadable;
    return verdict;
  }
  const GumboNode* title = FindTitle(output->document);
  const GumboNode* noscript = FirstNoscript(output->document, buffer);
  size_t title_at = title == nullptr ? kNowhere : StartOffset(title, buffer);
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
  return verdict;
}

TitleResult Unreadable() {
  TitleResult result;
  result.readable = false;
  return result;
}

TitleResult SearchTitle(std::string_view body, const TitleLimits& limits) {
  std::string text(body);
  std::vector<size_t> renamed;
  // Each round either answers or renames one more noscript element, whose
  // raw text may change how the rest of the page parses. A round looks at a
  // prefix first, which is enough for most pages (see Examine); a prefix
  // past the limits leaves the whole page past them too.
  for (;;) {
    Verdict verdict;
    if (text.size() > 2 * kPrefixBytes) {
      verdict = Examine(text, kPrefixBytes, renamed, limits);
    }
    if (verdict.kind == Verdict::kUndecided) {
      verdict = Examine(text, text.size(), renamed, limits);
    }
    if (verdict.kind == Verdict::kUnreadable) return Unreadable();
    if (verdict.kind == Verdict::kAnswer) return verdict.title;
    RenameNoscript(&text, verdict.noscript_at, verdict.noscript_tag_end);
    renamed.push_back(verdict.noscript_at);
  }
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

TitleResult GetHtmlTitle(std::string_view body, const TitleLimits& limits) {
  // Memory can run out for the copy of the page and the walks of a tree as
  // it can for gumbo, whose arena frees itself on the way out.
  try {
    return SearchTitle(body, limits);
  } catch (const std::bad_alloc&) {
    return Unreadable();
  }
}

}  // namespace enlist

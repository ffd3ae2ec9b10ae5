#include "enlist/noscript_rename.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "enlist/html_tokenizer.h"

namespace enlist {
namespace {

constexpr size_t kNowhere = std::string::npos;

}  // namespace

size_t RenameNoscript(std::string* text, TagSpan tag) {
  text->replace(tag.at + 1, 8, "noframes");
  size_t end = FindRawTextEnd(*text, tag.end, "noscript");
  size_t limit = end == kNowhere ? text->size() : end;
  // Looking no further than the end: with many elements renamed at once,
  // looking to the end of the page each time would cost as many passes.
  for (size_t early = FindRawTextEnd(*text, tag.end, "noframes", limit);
       early != kNowhere;
       early = FindRawTextEnd(*text, early + 1, "noframes", limit)) {
    (*text)[early + 2] = '_';
  }
  if (end != kNowhere) text->replace(end + 2, 8, "noframes");
  return end;
}

std::string RenameNoscripts(std::string_view page,
                            const std::vector<TagSpan>& renamed,
                            std::vector<TagSpan>* guessed) {
  std::string text(page);
  bool any = false;
  size_t raw_end = 0;
  for (const TagSpan& tag : renamed) {
    raw_end = RenameNoscript(&text, tag);
    any = true;
  }
  std::vector<TagSpan> kept;
  for (const TagSpan& tag : *guessed) {
    if (any && (raw_end == kNowhere || tag.at <= raw_end)) continue;
    raw_end = RenameNoscript(&text, tag);
    any = true;
    kept.push_back(tag);
  }
  *guessed = std::move(kept);
  return text;
}

}  // namespace enlist

#ifndef ENLIST_NOSCRIPT_RENAME_H_
#define ENLIST_NOSCRIPT_RENAME_H_

// Internal to the lookup library (and its tests): the title search's pieces.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace enlist {

// A start tag in a page: the offset of its "<" and the offset past its ">".
struct TagSpan {
  size_t at = 0;
  size_t end = 0;
};

// Gumbo parses with scripting disabled; a page is read as with scripting
// enabled, where the content of a noscript element is raw text, by renaming
// its noscript elements to "noframes": the element of the same length that
// every insertion mode takes as raw text. No offset moves.
//
// Renames the noscript element whose start tag spans `tag` in `*text`, its
// end tag too, and spoils (as "</_oframes") any "</noframes" end tag that
// would now end its raw text early; that is text either way. Returns where
// the raw text ends: the offset of its end tag, or std::string::npos when
// it runs to the end of the text.
size_t RenameNoscript(std::string* text, TagSpan tag);

// `page` with the noscript elements at `renamed`, then those at `*guessed`,
// renamed in source order (each list in source order). A guess inside the
// raw text of an earlier element is dropped from `*guessed`.
std::string RenameNoscripts(std::string_view page,
                            const std::vector<TagSpan>& renamed,
                            std::vector<TagSpan>* guessed);

}  // namespace enlist

#endif  // ENLIST_NOSCRIPT_RENAME_H_

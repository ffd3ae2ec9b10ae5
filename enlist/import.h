#ifndef ENLIST_IMPORT_H_
#define ENLIST_IMPORT_H_

#include <ostream>
#include <string>
#include <string_view>

#include "cli/messages.h"

namespace enlist {

// Where an import writes and what it composes rows with.
struct ImportIo {
  std::ostream* out = nullptr;              // the summary line
  const cli::Messages* messages = nullptr;  // the items skipped, the failure
  std::string_view code_host;
  std::string_view badge_base;
};

// Adds the tools of the Markdown list `file` (ReadMarkdownList) to data.json
// in the current directory in one store (store::AddEntriesAsWritten: each
// row is composed only as its entry is written), each with the
// row that enlist -url composes for its link (the repository layout for a
// repository page as ClassifyUrl decides, the manual layout otherwise) and
// the list's name, type, method and description; nothing is fetched. No
// stored entry is replaced. Each item left out is named through `messages`
// in a line of its own form, "<file>:<line>:<column>: \"<name>\": <reason>:
// skipped", in file order: another item or a stored entry of the same name
// or link target, a link that is no absolute http or https URL, no heading
// above it, or a name, type, method, description or link that would change
// the row's Markdown.
// Then appends to type.lst the types it lacks, in the order of their first
// entry, and writes template/head.md and template/foot.md from the list's
// text around its sections, each only when it does not exist. Prints "[+]
// Imported <N> entries of <T> types from <file>; <S> skipped" on `out`.
// Returns 0 when nothing was skipped, 1 when items were, and 2, after the
// message "enlist: <reason>", when the file cannot be read or data.json
// refuses the store (nothing is written then), or when type.lst or a
// template cannot be written (the entries are stored then).
int RunImport(const std::string& file, const ImportIo& io);

}  // namespace enlist

#endif  // ENLIST_IMPORT_H_

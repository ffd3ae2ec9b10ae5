#ifndef VET_RULES_CHECKS_H_
#define VET_RULES_CHECKS_H_

#include <string_view>

#include "list/list.h"
#include "vet/reports/report.h"

namespace vet {

// Runs every rule but the link check over the files of a list, with
// `code_host` as the code-hosting host, and returns what they found, the
// problems in report order (SortProblems). When data.json is broken, the
// json problem is the only one, and `catalogue->readable` is false. Takes
// the text of data.json from `*files` into `*catalogue` (fresh), which
// receives the entries, for the link check.
Report CheckList(list::ListFiles* files, std::string_view code_host,
                 list::LoadedEntries* catalogue);

}  // namespace vet

#endif  // VET_RULES_CHECKS_H_

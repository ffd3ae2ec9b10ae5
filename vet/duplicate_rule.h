#ifndef VET_DUPLICATE_RULE_H_
#define VET_DUPLICATE_RULE_H_

#include <string_view>
#include <vector>

#include "vet/list.h"
#include "vet/report.h"

namespace vet {

// "duplicate": entries whose rows link the same target (NormalisedTarget,
// with `code_host` as the code-hosting host), and entries whose names differ
// only in the case of ASCII letters. Each entry concerned gets one problem
// per kind, naming the others. And a name given more than once in
// data.json: one problem at each of its places, the earlier ones first.
void CheckDuplicates(const Catalogue& catalogue, std::string_view code_host,
                     std::vector<Problem>* problems);

}  // namespace vet

#endif  // VET_DUPLICATE_RULE_H_

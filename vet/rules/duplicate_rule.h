#ifndef VET_RULES_DUPLICATE_RULE_H_
#define VET_RULES_DUPLICATE_RULE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "list/list.h"
#include "vet/rules/problem.h"

namespace vet {

// "duplicate": entries whose rows link the same target (NormalisedTarget,
// with `code_host` as the code-hosting host), and entries whose names differ
// only in the case of ASCII letters. Each entry concerned gets one problem
// per kind, naming the others. And a name given more than once in
// data.json: one problem at each of its places, the earlier ones first.
//
// The rule in two steps, so that each entry's keys can be made while the
// entry is at hand (CheckEntries): Add each entry of the catalogue in entry
// order, then Report, which adds the problems.
class DuplicateKeys {
 public:
  explicit DuplicateKeys(std::string_view code_host);

  // The entry at `index` of the catalogue.
  void Add(size_t index, const list::Entry& entry);
  void Report(const list::LoadedEntries& catalogue,
              std::vector<Problem>* problems);

 private:
  std::string code_host_;
  // Of the entries whose names are given more than once, their indices.
  std::vector<size_t> repeated_names_;
  // Of the entries whose rows link a target, their indices and the hashes
  // of their targets' normal forms.
  std::vector<size_t> linked_;
  std::vector<size_t> target_hashes_;
  // Of every entry, the hash of its name in lower case.
  std::vector<size_t> name_hashes_;
};

}  // namespace vet

#endif  // VET_RULES_DUPLICATE_RULE_H_

#include "vet/rules/checks.h"

#include <utility>

#include "vet/rules/duplicate_rule.h"
#include "vet/rules/entry_rules.h"
#include "vet/rules/file_rules.h"

namespace vet {

Report CheckList(list::ListFiles* files, std::string_view code_host,
                 list::LoadedEntries* catalogue) {
  Report report;
  std::vector<Problem>& problems = report.problems;
  // Read in one pass; a broken data.json leaves nothing else to check.
  list::LoadEntries(std::move(files->data_json.text), catalogue, code_host);
  CheckTemplates(*files, &problems);
  catalogue->readable = CheckJson(files->data_json, *catalogue, &problems);
  if (!catalogue->readable) return report;
  report.entries = catalogue->entries.size();
  // The rules of one entry at a time, each entry's duplicate keys made
  // beside them while its row is at hand.
  DuplicateKeys duplicates(code_host);
  CheckEntries(*catalogue, files->type_list, code_host, &problems,
               [&](size_t index, const list::Entry& entry) {
                 duplicates.Add(index, entry);
               });
  duplicates.Report(*catalogue, &problems);
  CheckReadme(*files, *catalogue, &problems);
  SortProblems(&problems);
  return report;
}

}  // namespace vet

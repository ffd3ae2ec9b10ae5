#include "vet/checks.h"

#include <utility>

#include "vet/duplicate_rule.h"
#include "vet/entry_rules.h"
#include "vet/file_rules.h"

namespace vet {

Report CheckList(ListFiles* files, std::string_view code_host,
                 Catalogue* catalogue) {
  Report report;
  std::vector<Problem>& problems = report.problems;
  // Read in one pass; a broken data.json leaves nothing else to check.
  LoadEntries(std::move(files->data_json.text), catalogue);
  if (!CheckJson(files->data_json, *catalogue, &problems)) return report;
  report.entries = catalogue->entries.size();
  CheckShape(*catalogue, &problems);
  CheckTypes(*catalogue, files->type_list, &problems);
  CheckEmpty(*catalogue, &problems);
  CheckRows(*catalogue, &problems);
  CheckCodeHostLayouts(*catalogue, code_host, &problems);
  CheckDuplicates(*catalogue, code_host, &problems);
  CheckReadme(*files, *catalogue, &problems);
  SortProblems(&problems);
  return report;
}

}  // namespace vet

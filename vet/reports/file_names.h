#ifndef VET_REPORTS_FILE_NAMES_H_
#define VET_REPORTS_FILE_NAMES_H_

#include <string>
#include <string_view>

#include "list/path_in_list.h"
#include "vet/reports/report.h"

namespace vet {

// Names the file of every problem of `*report` by list::PathInList.
void NameFilesInList(std::string_view dir, Report* report);

}  // namespace vet

#endif  // VET_REPORTS_FILE_NAMES_H_

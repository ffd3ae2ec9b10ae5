#include "vet/reports/file_names.h"

namespace vet {

void NameFilesInList(std::string_view dir, Report* report) {
  for (Problem& problem : report->problems) {
    problem.file = list::PathInList(dir, problem.file);
  }
}

}  // namespace vet

/*
 * Builds the Problem values that rules report, one kind placed at a list entry and one naming just
 * a file; severity, url, fix, redirect and moved_to keep their defaults unless the caller sets
 * them.
 */
#include "vet/rules/problem.h"

#include <utility>

#include "catalog/list_files.h"

namespace vet {

Problem EntryProblem(const list::Entry& entry, std::string_view rule,
                     std::string message) {
  Problem problem;
  problem.file = catalog::kDataJson;
  problem.line = entry.place.line;
  problem.column = entry.place.column;
  problem.has_entry = true;
  // Copied, so the problem holds its own name.
  problem.entry = std::string(entry.name);
  problem.rule = std::string(rule);
  problem.message = std::move(message);
  return problem;
}

Problem FileProblem(std::string_view file, std::string_view rule,
                    std::string message) {
  Problem problem;
  problem.file = std::string(file);
  problem.rule = std::string(rule);
  problem.message = std::move(message);
  return problem;
}

}  // namespace vet

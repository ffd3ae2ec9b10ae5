#ifndef VET_RULES_PROBLEM_H_
#define VET_RULES_PROBLEM_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "list/list.h"

namespace vet {

enum class Severity { kError, kWarning };

// One problem found in a list.
struct Problem {
  std::string file;  // the file it is found in, e.g. "data.json"
  size_t line = 0;   // with the column, the place in the file; 0 for none
  size_t column = 0;
  bool has_entry = false;  // whether it is a problem of one entry
  std::string entry;       // the entry's name
  std::string rule;        // e.g. "type"
  Severity severity = Severity::kError;
  std::string message;
  std::string url;  // the link concerned, if any, as web::ShownLink shows it
  // What some rules know besides, each empty when there is none: the
  // command that fixes the problem, as the message shows it; the URL where
  // a redirected link ends; the new page of a moved repository.
  std::string fix;
  std::string redirect;
  std::string moved_to;
};

// A problem of `entry`, placed at its name in data.json.
Problem EntryProblem(const list::Entry& entry, std::string_view rule,
                     std::string message);
// A problem of a whole file, without a place.
Problem FileProblem(std::string_view file, std::string_view rule,
                    std::string message);

}  // namespace vet

#endif  // VET_RULES_PROBLEM_H_

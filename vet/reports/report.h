#ifndef VET_REPORTS_REPORT_H_
#define VET_REPORTS_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "list/list.h"
#include "vet/rules/problem.h"

namespace vet {

// What the repository check (-repos) found, in repositories: those the API
// answered for (the gone ones included), those each rule reported, and
// those left unknown.
struct ReposCounts {
  size_t checked = 0;
  size_t archived = 0;
  size_t disabled = 0;
  size_t gone = 0;
  size_t moved = 0;
  size_t stale = 0;
  size_t unknown = 0;
  // The repositories checked on each host, most first; empty when none but
  // the code host's were.
  std::vector<std::pair<std::string, size_t>> hosts;
};

// What a run found.
struct Report {
  size_t entries = 0;
  std::vector<Problem> problems;
  bool links_checked = false;  // -links ran
  size_t links = 0;            // distinct link targets requested
  size_t dead = 0;
  size_t redirected = 0;
  size_t excluded = 0;    // distinct link targets the policy kept unrequested
  size_t unverified = 0;  // requested, but the answer told nothing
  bool repos_checked = false;  // -repos ran
  ReposCounts repos;
};

// Puts the problems in report order: those of no entry first, then by entry
// name (bytes), then by file, place and rule name; otherwise in the order
// found.
void SortProblems(std::vector<Problem>* problems);

// Where a problem is, as its text line begins: "data.json:3:2", or the
// file alone for a problem without a place.
std::string PlaceText(const Problem& problem);

// The report as text: one line per problem, in the order of
// report.problems, in the form editors jump to:
//   data.json:3:2: "name": rule: message
//   type.lst: type: message
// names quoted with base::QuoteForMessage; then the summary line
// "<N> entries, <P> problems, <W> warnings", P counting the errors, and
// ", <L> links checked" after it when links were checked, then
// ", <X> excluded" and ", <U> not verified" when not 0, then
// ", <R> repositories checked" when repositories were, followed by
// " (<host> <count>, ...)" when ReposCounts::hosts names them; each count
// with its noun in the singular for 1 ("1 entry", "1 link checked", "1
// repository checked").
std::string TextReport(const Report& report);

// The summary line that ends the text report, with its "\n".
std::string SummaryLine(const Report& report);

// The report as one JSON document, ended by a line end:
//   {"entries": N, "problems": [{"file", "line", "column", "entry",
//    "rule", "severity", "message", "url"}...],
//    "links": {"checked": L, "dead": D, "redirected": R, "excluded": X,
//              "unverified": U}}
// with "line" and "column" only for a problem with a place, "entry" null
// for a problem of no entry and "url" null when there is no link, then
// "fix", "redirect" and "moved_to" each only when the problem has it;
// strings escaped as json::AppendJsonString escapes them, and DEL and the
// C1 controls as \u007f and \u0080 to \u009f; when
// repositories were checked, a last member
//    "repos": {"checked": N, "archived": A, "disabled": D, "gone": G,
//              "moved": M, "stale": S, "unknown": U}
// and in it a last member "hosts": {HOST: COUNT...} when
// ReposCounts::hosts names them.
std::string JsonReport(const Report& report);

// 0 when the report holds no error (warnings allowed), else 1.
int ExitStatus(const Report& report);

}  // namespace vet

#endif  // VET_REPORTS_REPORT_H_

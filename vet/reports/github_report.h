#ifndef VET_REPORTS_GITHUB_REPORT_H_
#define VET_REPORTS_GITHUB_REPORT_H_

#include <string>
#include <string_view>

#include "vet/reports/report.h"

namespace vet {

// `text` escaped as GitHub Actions reads the message of a workflow command:
// "%" as %25, CR as %0D and LF as %0A.
std::string EscapeCommandData(std::string_view text);

// `text` escaped as GitHub Actions reads a property of a workflow command:
// as EscapeCommandData, and ":" as %3A and "," as %2C.
std::string EscapeCommandProperty(std::string_view text);

// The report as GitHub Actions workflow commands, one line per problem in
// the order of report.problems, which the runner turns into annotations:
//   ::error file=data.json,line=3,col=2,title=vet type::"name": message
//   ::warning file=README.md,title=vet readme::message
// ("::warning" for a warning; no line and col for a problem without a
// place, no name for a problem of no entry), then the summary line.
std::string GithubReport(const Report& report);

}  // namespace vet

#endif  // VET_REPORTS_GITHUB_REPORT_H_

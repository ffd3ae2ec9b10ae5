#ifndef VET_REPORTS_SUMMARY_REPORT_H_
#define VET_REPORTS_SUMMARY_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"
#include "files/unique_fd.h"
#include "vet/reports/report.h"

namespace vet {

// At most this many problems get a row of the summary table.
inline constexpr size_t kMaxSummaryRows = 1000;

// `text` as Markdown that shows it as it is in a line of text or a table
// cell: every ASCII punctuation character escaped with a backslash (so "|"
// as "\|"), and a CR or LF as a blank.
std::string MarkdownText(std::string_view text);

// The report as Markdown, for a CI job's summary: the heading "## vet"
// (with `list`, the list directory, after it unless it is "."), the summary
// line, and a table of the problems in report order, one row each (Place,
// Entry, Rule, Severity, Message; every cell MarkdownText, but a link that
// ends the message as an autolink), at most kMaxSummaryRows rows and then a
// line telling how many more there are. Ends with a blank line, so that
// another report can follow.
std::string SummaryMarkdown(const Report& report, std::string_view list);

// The file that the Markdown report is appended to.
class SummaryFile {
 public:
  SummaryFile() = default;
  SummaryFile(const SummaryFile&) = delete;
  SummaryFile& operator=(const SummaryFile&) = delete;

  // Opens `path` for appending, made with permission 0644 (less the
  // creation mask) when missing: a regular file, or a FIFO or terminal
  // (as /dev/stdout may name), never a symbolic link to a regular file.
  // Fails with "open <path>: <reason>": the system's, "a symbolic link to a
  // regular file", or "not a regular file, FIFO or terminal" (a device
  // other than a terminal is not opened, a terminal is opened to be told).
  base::Status Open(const std::string& path);

  // Appends `text` whole. Fails with "write <path>: <reason>".
  base::Status Append(std::string_view text);

 private:
  std::string path_;
  files::UniqueFd fd_;
};

}  // namespace vet

#endif  // VET_REPORTS_SUMMARY_REPORT_H_

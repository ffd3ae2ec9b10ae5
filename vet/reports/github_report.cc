#include "vet/reports/github_report.h"

#include "base/quote.h"

namespace vet {
namespace {

std::string Escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string EscapeCommandData(std::string_view text) {
  return Escape(text, false);
}

std::string EscapeCommandProperty(std::string_view text) {
  return Escape(text, true);
}

std::string GithubReport(const Report& report) {
  std::string out;
  for (const Problem& problem : report.problems) {
    out += problem.severity == Severity::kError ? "::error" : "::warning";
    out += " file=" + EscapeCommandProperty(problem.file);
    if (problem.line != 0) {
      out += ",line=" + std::to_string(problem.line) +
             ",col=" + std::to_string(problem.column);
    }
    out += ",title=" + EscapeCommandProperty("vet " + problem.rule) + "::";
    std::string message;
    if (problem.has_entry) {
      message = base::QuoteForMessage(problem.entry) + ": ";
    }
    message += problem.message;
    out += EscapeCommandData(message);
    out += '\n';
  }
  return out + SummaryLine(report);
}

}  // namespace vet

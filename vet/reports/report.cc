#include "vet/reports/report.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "base/str_cat.h"
#include "json/json_writer.h"

namespace vet {
namespace {

size_t CountErrors(const Report& report) {
  return static_cast<size_t>(std::count_if(
      report.problems.begin(), report.problems.end(),
      [](const Problem& p) { return p.severity == Severity::kError; }));
}

// "<count> <noun>", the noun's plural given for a count other than 1.
std::string Counted(size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Appends `"name": ` to a JSON object being written.
void AppendNumber(std::string* out, size_t number) {
  json::AppendJsonNumber(out, static_cast<double>(number));
}

// `value` as a JSON string, as the catalogue's writer writes it but with
// DEL and the C1 controls, which JSON lets stand as they are, escaped too:
// the report may be shown in a log.
void AppendString(std::string* out, std::string_view value) {
  std::string text;
  json::AppendJsonString(&text, value);
  auto escape = [out](unsigned c) {
    *out += "\\u00";
    out->push_back(base::kLowerHexDigits[c >> 4]);
    out->push_back(base::kLowerHexDigits[c & 0xF]);
  };
  // The writer's text is valid UTF-8: 0xC2 before 0x80 to 0x9F is a C1
  // control.
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out->push_back(text[i]);
    }
  }
}

void AppendStringOrNull(std::string* out, bool present,
                        std::string_view value) {
  if (present) {
    AppendString(out, value);
  } else {
    *out += "null";
  }
}

void AppendProblem(std::string* out, const Problem& problem) {
  *out += '{';
  json::AppendJsonName(out, "file");
  AppendString(out, problem.file);
  if (problem.line != 0) {
    *out += ", ";
    json::AppendJsonName(out, "line");
    AppendNumber(out, problem.line);
    *out += ", ";
    json::AppendJsonName(out, "column");
    AppendNumber(out, problem.column);
  }
  *out += ", ";
  json::AppendJsonName(out, "entry");
  AppendStringOrNull(out, problem.has_entry, problem.entry);
  *out += ", ";
  json::AppendJsonName(out, "rule");
  AppendString(out, problem.rule);
  *out += ", ";
  json::AppendJsonName(out, "severity");
  AppendString(out, problem.severity == Severity::kError ? "error" : "warning");
  *out += ", ";
  json::AppendJsonName(out, "message");
  AppendString(out, problem.message);
  *out += ", ";
  json::AppendJsonName(out, "url");
  AppendStringOrNull(out, !problem.url.empty(), problem.url);
  for (const auto& [name, value] : {std::pair{"fix", &problem.fix},
                                    std::pair{"redirect", &problem.redirect},
                                    std::pair{"moved_to", &problem.moved_to}}) {
    if (value->empty()) continue;
    *out += ", ";
    json::AppendJsonName(out, name);
    AppendString(out, *value);
  }
  *out += '}';
}

}  // namespace

void SortProblems(std::vector<Problem>* problems) {
  std::stable_sort(problems->begin(), problems->end(),
                   [](const Problem& a, const Problem& b) {
                     return std::tie(a.has_entry, a.entry, a.file, a.line,
                                     a.column, a.rule) <
                            std::tie(b.has_entry, b.entry, b.file, b.line,
                                     b.column, b.rule);
                   });
}

std::string PlaceText(const Problem& problem) {
  std::string place = problem.file;
  if (problem.line != 0) {
    place += ':' + std::to_string(problem.line) + ':' +
             std::to_string(problem.column);
  }
  return place;
}

std::string TextReport(const Report& report) {
  std::string out;
  for (const Problem& problem : report.problems) {
    out += PlaceText(problem);
    out += ": ";
    if (problem.has_entry) {
      out += base::QuoteForMessage(problem.entry);
      out += ": ";
    }
    out += problem.rule;
    out += ": ";
    out += problem.message;
    out += '\n';
  }
  return out + SummaryLine(report);
}

std::string SummaryLine(const Report& report) {
  std::string out;
  size_t errors = CountErrors(report);
  out += Counted(report.entries, "entry", "entries") + ", " +
         Counted(errors, "problem", "problems") + ", " +
         Counted(report.problems.size() - errors, "warning", "warnings");
  if (report.links_checked) {
    out += ", " + Counted(report.links, "link checked", "links checked");
  }
  if (report.excluded != 0) {
    out += ", " + std::to_string(report.excluded) + " excluded";
  }
  if (report.unverified != 0) {
    out += ", " + std::to_string(report.unverified) + " not verified";
  }
  if (report.repos_checked) {
    out += ", " + Counted(report.repos.checked, "repository checked",
                          "repositories checked");
    const auto& hosts = report.repos.hosts;
    for (size_t i = 0; i < hosts.size(); ++i) {
      out += base::StrCat({i == 0 ? " (" : ", ", hosts[i].first, " ",
                           std::to_string(hosts[i].second)});
    }
    if (!hosts.empty()) out += ')';
  }
  out += '\n';
  return out;
}

std::string JsonReport(const Report& report) {
  std::string out = "{";
  json::AppendJsonName(&out, "entries");
  AppendNumber(&out, report.entries);
  out += ",\n ";
  json::AppendJsonName(&out, "problems");
  out += '[';
  for (size_t i = 0; i < report.problems.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    AppendProblem(&out, report.problems[i]);
  }
  out += report.problems.empty() ? "]" : "\n ]";
  out += ",\n ";
  json::AppendJsonName(&out, "links");
  out += '{';
  json::AppendJsonName(&out, "checked");
  AppendNumber(&out, report.links);
  out += ", ";
  json::AppendJsonName(&out, "dead");
  AppendNumber(&out, report.dead);
  out += ", ";
  json::AppendJsonName(&out, "redirected");
  AppendNumber(&out, report.redirected);
  out += ", ";
  json::AppendJsonName(&out, "excluded");
  AppendNumber(&out, report.excluded);
  out += ", ";
  json::AppendJsonName(&out, "unverified");
  AppendNumber(&out, report.unverified);
  out += '}';
  if (report.repos_checked) {
    const ReposCounts& repos = report.repos;
    out += ",\n ";
    json::AppendJsonName(&out, "repos");
    const std::pair<const char*, size_t> kCounts[] = {
        {"checked", repos.checked},   {"archived", repos.archived},
        {"disabled", repos.disabled}, {"gone", repos.gone},
        {"moved", repos.moved},       {"stale", repos.stale},
        {"unknown", repos.unknown}};
    out += '{';
    for (size_t i = 0; i < std::size(kCounts); ++i) {
      if (i > 0) out += ", ";
      json::AppendJsonName(&out, kCounts[i].first);
      AppendNumber(&out, kCounts[i].second);
    }
    if (!repos.hosts.empty()) {
      out += ", ";
      json::AppendJsonName(&out, "hosts");
      out += '{';
      for (size_t i = 0; i < repos.hosts.size(); ++i) {
        if (i > 0) out += ", ";
        json::AppendJsonName(&out, repos.hosts[i].first);
        AppendNumber(&out, repos.hosts[i].second);
      }
      out += '}';
    }
    out += '}';
  }
  out += "}\n";
  return out;
}

int ExitStatus(const Report& report) {
  return CountErrors(report) == 0 ? 0 : 1;
}

}  // namespace vet

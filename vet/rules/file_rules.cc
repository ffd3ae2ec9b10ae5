#include "vet/rules/file_rules.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/catalogue.h"
#include "catalog/list_files.h"
#include "files/file_util.h"
#include "json/json_reader.h"
#include "list/inside_list.h"
#include "readme/readme.h"

namespace vet {
namespace {

// GitHub's page of a repository shows its README only so far: "any content
// beyond 500 KiB will be truncated" (GitHub Docs, "About the repository
// README file"); the cut falls at byte 512,000.
constexpr size_t kShownReadmeKiB = 500;
constexpr size_t kKiB = 1024;

// "readme", a warning: a README.md longer than GitHub shows. Its size in
// KiB rounded up, so that any size over the limit reads as more than it.
void CheckReadmeSize(std::string_view readme, std::vector<Problem>* problems) {
  if (readme.size() <= kShownReadmeKiB * kKiB) return;
  size_t kib = (readme.size() + kKiB - 1) / kKiB;
  Problem problem =
      FileProblem(catalog::kReadme, "readme",
                  std::string(catalog::kReadme) + " is " + std::to_string(kib) +
                      " KiB; GitHub shows only the first " +
                      std::to_string(kShownReadmeKiB) + " KiB of a README");
  problem.severity = Severity::kWarning;
  problems->push_back(std::move(problem));
}

// The offset of the first byte at which `text` differs from `pieces`
// joined, or npos when they are equal. Compares piece by piece: the table
// is never joined.
size_t FirstDifference(std::string_view text,
                       std::span<const std::string_view> pieces) {
  size_t at = 0;
  for (std::string_view piece : pieces) {
    std::string_view mine = text.substr(at, piece.size());
    if (mine != piece) {
      size_t same = 0;
      while (same < mine.size() && mine[same] == piece[same]) ++same;
      return at + same;
    }
    at += piece.size();
  }
  return at == text.size() ? std::string_view::npos : at;
}

}  // namespace

bool CheckJson(const list::ListFile& data_json,
               const list::LoadedEntries& catalogue,
               std::vector<Problem>* problems) {
  if (data_json.missing()) return true;
  if (!data_json.read()) {
    problems->push_back(FileProblem(catalog::kDataJson, "json",
                                    files::CannotBeReadText(data_json.status)));
    return false;
  }
  const std::string& no_catalogue = catalogue.publishable.no_catalogue;
  if (no_catalogue.empty()) return true;
  // A text that is no catalogue is left as it was read.
  const std::string& text = *catalogue.text;
  Problem problem = FileProblem(catalog::kDataJson, "json", "");
  json::JsonErrorPlace place;
  if (json::CheckJson(text, catalog::kMaxCatalogueDepth, &place) !=
      json::JsonError::kNone) {
    json::TextPosition position = json::PositionOf(text, place.offset);
    problem.line = position.line;
    problem.column = position.column;
    problem.message =
        json::JsonFaultText(place.fault, catalog::kMaxCatalogueDepth);
  } else {
    // Valid JSON of another kind: the words that follow "data.json: ".
    problem.message =
        no_catalogue.substr(std::string_view(catalog::kDataJson).size() + 2);
  }
  problems->push_back(std::move(problem));
  return false;
}

void CheckTemplates(const list::ListFiles& files,
                    std::vector<Problem>* problems) {
  for (const auto& [name, file] :
       {std::pair(catalog::kHeadTemplate, &files.head),
        std::pair(catalog::kFootTemplate, &files.foot)}) {
    if (file->status.code<list::ListFault>() != list::ListFault::kOutsideList)
      continue;
    problems->push_back(FileProblem(
        name, "readme", files::FileErrorText("open", name, file->status)));
  }
}

void CheckReadme(const list::ListFiles& files,
                 const list::LoadedEntries& catalogue,
                 std::vector<Problem>* problems) {
  if (files.readme.missing()) {
    problems->push_back(
        FileProblem(catalog::kReadme, "readme", "missing: run tabulate"));
    return;
  }
  if (!files.readme.read()) {
    problems->push_back(
        FileProblem(catalog::kReadme, "readme",
                    files::CannotBeReadText(files.readme.status)));
    return;
  }
  CheckReadmeSize(files.readme.text, problems);
  const list::PublishableEntries& publishable = catalogue.publishable;
  if (!publishable.no_catalogue.empty() || !publishable.problems.empty())
    return;
  // The document from the order of the groups alone: tabulate's lines of
  // each visit and its tables are not wanted here.
  readme::Document document(publishable.entries);
  // Like tabulate, a template that cannot be read gives the bytes read
  // before the fault, if any.
  std::string_view readme = files.readme.text;
  size_t differs =
      FirstDifference(readme, document.Join(files.head.text, files.foot.text));
  if (differs != std::string_view::npos) {
    size_t line = 1 + static_cast<size_t>(std::count(
                          readme.begin(), readme.begin() + differs, '\n'));
    Problem problem = FileProblem(
        catalog::kReadme, "readme",
        "differs from what tabulate writes: run tabulate (README.md is "
        "generated from data.json)");
    problem.line = line;
    problem.column = 1;
    problems->push_back(std::move(problem));
  }
}

}  // namespace vet

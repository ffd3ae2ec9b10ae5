#include "vet/rules/entry_rules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/byte_source.h"
#include "base/quote.h"
#include "catalog/entry_record.h"
#include "catalog/list_files.h"
#include "catalog/type_list.h"
#include "files/file_util.h"
#include "vet/rules/rendered_row.h"
#include "web/url.h"

namespace vet {
namespace {

constexpr char kNotAbsoluteLink[] = "not an absolute http or https URL";

// What is wrong with the shape of `value`, or empty: its faults, one after
// another.
std::string ShapeFault(const json::JsonValue& value) {
  catalog::EntryView record;
  std::vector<std::string> faults;
  catalog::ReadEntryRecord(value, &record, &faults);
  std::string fault;
  for (const std::string& each : faults) {
    fault += fault.empty() ? each : ", " + each;
  }
  return fault;
}

// Two searches of one byte each run a block of bytes at a time, where
// find_first_of would search the set once per byte of the row.
bool HoldsLineEnd(std::string_view row) {
  return row.find('\n') != std::string_view::npos ||
         row.find('\r') != std::string_view::npos;
}

// Whether `shown` is `value` as a table cell passes it on to the Markdown
// within: with each "\\|" (the way a bar is written in a cell) read as "|".
bool ShownAsCell(std::string_view shown, std::string_view value) {
  // The common value, without a backslash, is compared as it stands.
  if (value.find('\\') == std::string_view::npos) return shown == value;
  size_t i = 0;
  for (size_t k = 0; k < value.size(); ++k) {
    if (value[k] == '\\' && k + 1 < value.size() && value[k + 1] == '|') {
      continue;
    }
    if (i == shown.size() || shown[i] != value[k]) return false;
    ++i;
  }
  return i == shown.size();
}

// How the link that GitHub shows in the name's cell of `rendered`, the
// row of `entry`, differs from the row's link `link` as read, or nothing.
std::optional<std::string> RenderedLinkFault(const list::Entry& entry,
                                             const row::RowLink& link,
                                             const RenderedRow& rendered) {
  constexpr char kWhy[] = " on GitHub: the name is read as Markdown";
  if (!rendered.has_link) {
    return std::string("the name's cell shows no link") + kWhy;
  }
  if (!ShownAsCell(rendered.text, entry.name)) {
    return "the name's cell shows a link " +
           base::QuoteForMessage(rendered.text) + " to " +
           web::ShownLink(rendered.target) + kWhy;
  }
  if (!ShownAsCell(rendered.target, link.target)) {
    return "the name's cell links " + web::ShownLink(rendered.target) +
           " on GitHub, not " + web::ShownLink(link.target);
  }
  return std::nullopt;
}

// The rules below, each for one entry; the public functions run them over
// a catalogue, one rule after another or all of them entry by entry.

void ShapeRule(const list::Entry& entry, std::vector<Problem>* problems) {
  if (entry.shaped) return;
  problems->push_back(EntryProblem(entry, "shape", ShapeFault(*entry.value)));
}

// The type names that the type rule accepts.
class TypeNames {
 public:
  // Reads them from `type_list` as ReadTypeList reads them; a type list
  // that cannot be read is reported in `problems`.
  TypeNames(const list::ListFile& type_list, std::vector<Problem>* problems)
      : read_(type_list.read()) {
    if (read_) {
      base::StringByteSource source(type_list.text);
      names_ = catalog::ReadTypeListNames(&source);
      std::sort(names_.begin(), names_.end());
    } else {
      problems->push_back(
          FileProblem(catalog::kTypeList, "type",
                      files::CannotBeReadText(type_list.status) +
                          "; the types are not checked"));
    }
  }

  void Rule(const list::Entry& entry, std::vector<Problem>* problems) const {
    if (!entry.shaped) return;
    if (entry.type.empty()) {
      problems->push_back(EntryProblem(entry, "type", "the type is empty"));
    } else if (read_ &&
               !std::binary_search(names_.begin(), names_.end(), entry.type)) {
      problems->push_back(
          EntryProblem(entry, "type", catalog::NotInTypeListText(entry.type)));
    }
  }

 private:
  bool read_;
  std::vector<std::string> names_;
};

void EmptyRule(const list::Entry& entry, std::vector<Problem>* problems) {
  if (entry.name.empty()) {
    problems->push_back(EntryProblem(entry, "empty", "the name is empty"));
  }
  if (entry.shaped && entry.method.empty()) {
    problems->push_back(EntryProblem(entry, "empty", "the method is empty"));
  }
}

void RowRule(const list::Entry& entry, std::vector<Problem>* problems) {
  if (!entry.shaped) return;
  if (!row::BeginsWithGroupKey(entry.data, entry.group_key)) {
    problems->push_back(EntryProblem(
        entry, "row",
        "the row does not begin with its group " +
            base::QuoteForMessage(row::GroupStart(entry.type, entry.method))));
  }
  row::RowLink link = LinkOfEntry(entry);
  if (!link.found) {
    problems->push_back(
        EntryProblem(entry, "row", "the row has no link [name](target)"));
  } else if (link.text != entry.name) {
    problems->push_back(EntryProblem(entry, "row",
                                     "the row's link names " +
                                         base::QuoteForMessage(link.text) +
                                         ", not the entry's name"));
  }
  if (entry.placeholder) {
    Problem problem =
        EntryProblem(entry, "description",
                     "the description is the placeholder " +
                         base::QuoteForMessage(row::kPlaceholderDescription) +
                         ": the page had no title; set one with enlist -desc");
    problem.severity = Severity::kWarning;
    problems->push_back(std::move(problem));
  }
  if (HoldsLineEnd(entry.data)) {
    problems->push_back(EntryProblem(
        entry, "cells", "the row holds a line end, which cuts the table"));
    return;
  }
  RenderedRow rendered;
  RenderRow(entry.data, &rendered);
  if (rendered.cells != row::kRowCells) {
    problems->push_back(
        EntryProblem(entry, "cells",
                     "the row makes " + std::to_string(rendered.cells) +
                         " table cells, not " + std::to_string(row::kRowCells) +
                         ": a \"|\" in a value must be written \"\\|\""));
  } else if (link.found && link.text == entry.name) {
    // The row reads right; GitHub may still read it otherwise.
    if (std::optional<std::string> fault =
            RenderedLinkFault(entry, link, rendered)) {
      problems->push_back(EntryProblem(entry, "row", std::move(*fault)));
    }
  }
}

void AbsoluteLinkRule(const list::Entry& entry,
                      std::vector<Problem>* problems) {
  if (!entry.shaped || !entry.link.found ||
      web::IsRequestTarget(entry.link.target)) {
    return;
  }
  Problem problem = EntryProblem(entry, "link", kNotAbsoluteLink);
  problem.url = web::ShownLink(entry.link.target);
  problem.message +=
      problem.url.empty() ? ": the link is empty" : ": " + problem.url;
  problems->push_back(std::move(problem));
}

void CodeHostLayoutRule(const list::Entry& entry, std::string_view code_host,
                        std::vector<Problem>* problems) {
  if (!entry.shaped || !entry.code_host_page_without_repository ||
      !row::HasRepositoryBadges(entry.data)) {
    return;
  }
  row::RowLink link = LinkOfEntry(entry);
  Problem problem = EntryProblem(
      entry, "row",
      "the link names no repository of " + std::string(code_host) +
          ", so the star and language badges are broken images: such a "
          "link takes the manual layout");
  problem.url = web::ShownLink(link.target);
  problems->push_back(std::move(problem));
}

}  // namespace

row::RowLink LinkOfEntry(const list::Entry& entry) { return entry.link; }

void CheckEntries(const list::LoadedEntries& catalogue,
                  const list::ListFile& type_list, std::string_view code_host,
                  std::vector<Problem>* problems,
                  const std::function<void(size_t, const list::Entry&)>& each) {
  TypeNames names(type_list, problems);
  for (size_t i = 0; i < catalogue.entries.size(); ++i) {
    const list::Entry& entry = catalogue.entries[i];
    ShapeRule(entry, problems);
    names.Rule(entry, problems);
    EmptyRule(entry, problems);
    RowRule(entry, problems);
    AbsoluteLinkRule(entry, problems);
    CodeHostLayoutRule(entry, code_host, problems);
    each(i, entry);
  }
}

}  // namespace vet

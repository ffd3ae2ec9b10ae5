/*
 * Narrows a link check to what differs from a git revision. NarrowToChanges resolves the revision
 * to a commit once, reads the old files from that commit, and has ChangedEntries and NewLinks
 * compare them with the present ones. Both return one flag per item, in the order of their input.
 * The results stay in locals until every read has succeeded, so an early return leaves the scope
 * untouched.
 */
#include "vet/scope/changed.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "catalog/catalogue.h"
#include "vet/scope/git_revision.h"
#include "vet/settings.h"

namespace vet {

std::vector<bool> ChangedEntries(const list::LoadedEntries& now,
                                 std::string then) {
  // True is the starting value, so each doubtful case below ends in a check. A flag turns false
  // only when both entries are shaped and equal.
  std::vector<bool> changed(now.entries.size(), true);
  catalog::CatalogueProblem fault = catalog::CheckCatalogue(then);
  if (fault != catalog::CatalogueProblem::kNone) return changed;
  list::LoadedEntries before;
  list::LoadEntries(std::move(then), &before, kCodeHostingHost);
  std::unordered_map<std::string_view, const list::Entry*> by_name;
  // The map points into before.entries, which must not change while it is in use. Of two entries
  // with one name, the later counts.
  for (const list::Entry& entry : before.entries) by_name[entry.name] = &entry;
  for (size_t i = 0; i < now.entries.size(); ++i) {
    const list::Entry& entry = now.entries[i];
    auto it = by_name.find(entry.name);
    if (it == by_name.end() || !entry.shaped || !it->second->shaped) continue;
    const list::Entry& old = *it->second;
    changed[i] = entry.type != old.type || entry.data != old.data ||
                 entry.method != old.method;
  }
  return changed;
}

std::vector<bool> NewLinks(const std::vector<TemplateLink>& links,
                           const std::vector<TemplateLink>& then) {
  std::unordered_set<std::string_view> known;
  // Only destinations are compared, so a link that moved to another line is not new.
  for (const TemplateLink& link : then) known.insert(link.destination);
  std::vector<bool> added;
  for (const TemplateLink& link : links) {
    added.push_back(!known.contains(link.destination));
  }
  return added;
}

base::Status NarrowToChanges(const std::string& dir, const std::string& ref,
                             const list::LoadedEntries& catalogue,
                             LinkScope* scope) {
  std::string commit;
  if (base::Status resolved = ResolveCommit(dir, ref, &commit);
      !resolved.ok()) {
    return resolved;
  }
  bool found = false;
  std::string text;
  if (base::Status read =
          ReadFileAtCommit(dir, commit, catalog::kDataJson, &found, &text);
      !read.ok()) {
    return read;
  }
  // `found` needs no test: a missing file leaves the text empty, which counts as no catalogue.
  std::vector<bool> entries = ChangedEntries(catalogue, std::move(text));

  std::vector<TemplateLink> kept;
  for (const char* file : {catalog::kHeadTemplate, catalog::kFootTemplate}) {
    std::vector<TemplateLink> mine;
    for (const TemplateLink& link : scope->template_links) {
      if (link.file == file) mine.push_back(link);
    }
    // A template without links now has nothing to compare, which saves running git.
    if (mine.empty()) continue;
    if (base::Status read = ReadFileAtCommit(dir, commit, file, &found, &text);
        !read.ok()) {
      return read;
    }
    std::vector<bool> added = NewLinks(mine, FindTemplateLinks(file, text));
    for (size_t i = 0; i < mine.size(); ++i) {
      if (added[i]) kept.push_back(std::move(mine[i]));
    }
  }
  scope->entries = std::move(entries);
  scope->template_links = std::move(kept);
  return base::Status::Ok();
}

}  // namespace vet

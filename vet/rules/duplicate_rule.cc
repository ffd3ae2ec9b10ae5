#include "vet/rules/duplicate_rule.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "row/target.h"
#include "vet/rules/entry_rules.h"
#include "web/url.h"

namespace vet {
namespace {

using Keyed = std::vector<std::pair<std::string, size_t>>;

// Which of the items whose hashes are `hashes` another one equals, told by
// `same(i, j)` for items of equal hashes. The items go into an open table
// of indices, which holds no node per item as a map would.
template <typename Same>
std::vector<bool> Shared(const std::vector<size_t>& hashes, Same same) {
  std::vector<bool> shared(hashes.size());
  size_t slots = std::bit_ceil(2 * hashes.size() + 1);
  constexpr size_t kFree = static_cast<size_t>(-1);
  std::vector<size_t> table(slots, kFree);  // indices into hashes
  for (size_t i = 0; i < hashes.size(); ++i) {
    for (size_t slot = hashes[i] & (slots - 1);;
         slot = (slot + 1) & (slots - 1)) {
      size_t other = table[slot];
      if (other == kFree) {
        table[slot] = i;
        break;
      }
      if (hashes[other] == hashes[i] && same(other, i)) {
        shared[other] = shared[i] = true;
        break;
      }
    }
  }
  return shared;
}

// The keys of the entries `indices`, whose keys have the hashes `hashes`,
// that may be repeated, with their indices, in entry order: those whose hash
// another one shares, made again by key_of(index). So a sound list of
// 50,000 entries holds no 50,000 keys.
template <typename KeyOf>
Keyed MaybeRepeated(const std::vector<size_t>& indices,
                    const std::vector<size_t>& hashes, KeyOf key_of) {
  std::vector<bool> shared =
      Shared(hashes, [](size_t, size_t) { return true; });
  Keyed keyed;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (shared[i]) keyed.emplace_back(key_of(indices[i]), indices[i]);
  }
  return keyed;
}

size_t HashOf(std::string_view key) {
  return std::hash<std::string_view>()(key);
}

// Which keys of `keyed` occur more than once.
std::vector<bool> Repeated(const Keyed& keyed) {
  std::vector<size_t> hashes(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) hashes[i] = HashOf(keyed[i].first);
  return Shared(hashes, [&](size_t a, size_t b) {
    return keyed[a].first == keyed[b].first;
  });
}

// Keeps of `keyed` (key, entry index, in entry order) only the keys that
// occur more than once, sorted by key, and calls `report(first, last)` for
// each run of equal keys. Counting first leaves little to sort: in a sound
// list nothing.
template <typename Report>
void ForEachRun(Keyed* keyed, Report report) {
  std::vector<bool> repeated = Repeated(*keyed);
  size_t kept = 0;
  for (size_t i = 0; i < keyed->size(); ++i) {
    if (!repeated[i]) continue;
    if (kept != i) (*keyed)[kept] = std::move((*keyed)[i]);
    ++kept;
  }
  keyed->resize(kept);
  std::stable_sort(
      keyed->begin(), keyed->end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t first = 0; first < keyed->size();) {
    size_t last = first + 1;
    while (last < keyed->size() &&
           (*keyed)[last].first == (*keyed)[first].first)
      ++last;
    report(first, last);
    first = last;
  }
}

// Enough to find them; a long run would make every line as long as the run.
constexpr size_t kOthersNamed = 3;

// The names of the run's entries other than the one at `self`, quoted, at
// most kOthersNamed of them and how many more.
std::string Others(const list::LoadedEntries& catalogue, const Keyed& keyed,
                   size_t first, size_t last, size_t self) {
  std::string others;
  size_t named = 0;
  for (size_t i = first; i < last && named < kOthersNamed; ++i) {
    if (i == self) continue;
    if (named++ > 0) others += ", ";
    others += base::QuoteForMessage(catalogue.entries[keyed[i].second].name);
  }
  if (size_t more = last - first - 1 - named; more > 0) {
    others += " and " + std::to_string(more) + " more";
  }
  return others;
}

// "twice", or how many times.
std::string TimesGiven(size_t times) {
  return times == 2 ? "twice" : std::to_string(times) + " times";
}

}  // namespace

DuplicateKeys::DuplicateKeys(std::string_view code_host)
    : code_host_(code_host) {}

void DuplicateKeys::Add(size_t index, const list::Entry& entry) {
  if (!entry.earlier_places.empty()) repeated_names_.push_back(index);
  name_hashes_.push_back(HashOf(base::ToLowerAscii(entry.name)));
  if (!entry.shaped) return;
  row::RowLink link = LinkOfEntry(entry);
  if (!link.found || link.target.empty()) return;
  linked_.push_back(index);
  target_hashes_.push_back(
      HashOf(row::NormalisedTarget(link.target, code_host_)));
}

void DuplicateKeys::Report(const list::LoadedEntries& catalogue,
                           std::vector<Problem>* problems) {
  for (size_t index : repeated_names_) {
    const list::Entry& entry = catalogue.entries[index];
    std::string message = "the name is given " +
                          TimesGiven(entry.earlier_places.size() + 1) +
                          "; only the last counts";
    for (const json::TextPosition& place : entry.earlier_places) {
      Problem problem = EntryProblem(entry, "duplicate", message);
      problem.line = place.line;
      problem.column = place.column;
      problems->push_back(std::move(problem));
    }
    problems->push_back(EntryProblem(entry, "duplicate", message));
  }
  Keyed targets = MaybeRepeated(linked_, target_hashes_, [&](size_t i) {
    return row::NormalisedTarget(LinkOfEntry(catalogue.entries[i]).target,
                                 code_host_);
  });
  std::vector<size_t> all(catalogue.entries.size());
  std::iota(all.begin(), all.end(), size_t{0});
  Keyed names = MaybeRepeated(all, name_hashes_, [&](size_t i) {
    return base::ToLowerAscii(catalogue.entries[i].name);
  });
  ForEachRun(&targets, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      const list::Entry& entry = catalogue.entries[targets[i].second];
      Problem problem =
          EntryProblem(entry, "duplicate",
                       "links the same target as " +
                           Others(catalogue, targets, first, last, i));
      problem.url = web::ShownLink(LinkOfEntry(entry).target);
      problems->push_back(std::move(problem));
    }
  });
  ForEachRun(&names, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      problems->push_back(
          EntryProblem(catalogue.entries[names[i].second], "duplicate",
                       "the name differs only in letter case from " +
                           Others(catalogue, names, first, last, i)));
    }
  });
}

}  // namespace vet

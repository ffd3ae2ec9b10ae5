/*
 * Turns the links of rows and templates into report problems in three passes. The first folds
 * equal targets into one slot and remembers who claimed it, the second fills one verdict per slot
 * from the cache or from a single batch of requests, and the third walks the claims. A dead target
 * shared by two entries therefore costs one request and gives two problems. Claims, targets and
 * verdicts are tied together by index, so the list of targets must not be reordered in between.
 */
#include "vet/network/link_rule.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vet/rules/entry_rules.h"
#include "web/url.h"

namespace vet {
namespace {

// Who asked for a target: an entry, or else a template link.
struct Claim {
  // One of the two pointers is set and the other null. They point into the caller's catalogue or
  // scope, which outlive the claims.
  const list::Entry* entry = nullptr;
  const TemplateLink* link = nullptr;
  size_t index = 0;  // of the target
};

Problem ClaimProblem(const Claim& claim, std::string_view rule,
                     std::string message) {
  if (claim.entry != nullptr) {
    return EntryProblem(*claim.entry, rule, std::move(message));
  }
  Problem problem = FileProblem(claim.link->file, rule, std::move(message));
  problem.line = claim.link->place.line;
  problem.column = claim.link->place.column;
  return problem;
}

}  // namespace

base::Status CheckLinkRule(
    const list::LoadedEntries& catalogue, const LinkScope& scope,
    const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report, ResultCache* cache) {
  // Each claim's target as an index into the distinct targets.
  std::vector<std::string> urls;
  std::unordered_map<std::string, size_t> index_of;
  std::vector<Claim> linked;
  auto claim = [&](Claim claim, std::string target) {
    // For a known target try_emplace changes nothing and returns the earlier index: targets A, B,
    // A give the claims 0, 1, 0 and leave two urls. The text is copied from the map's key because
    // `target` may have been moved from.
    auto [it, added] = index_of.try_emplace(std::move(target), urls.size());
    if (added) urls.emplace_back(it->first);
    claim.index = it->second;
    linked.push_back(claim);
  };
  for (size_t i = 0; i < catalogue.entries.size(); ++i) {
    const list::Entry& entry = catalogue.entries[i];
    // A non-empty scope.entries is read at the entry's own index, so it must hold a flag for each
    // catalogue entry.
    if (!entry.shaped || (!scope.entries.empty() && !scope.entries[i])) {
      continue;
    }
    row::RowLink link = LinkOfEntry(entry);
    // The other links are the static "link" rule's errors (CheckEntries).
    if (!link.found || !web::IsRequestTarget(link.target)) continue;
    claim(Claim{&entry, nullptr}, std::string(link.target));
  }
  std::string target;
  for (const TemplateLink& link : scope.template_links) {
    if (ClassifyDestination(link.destination, &target) ==
        DestinationKind::kWeb) {
      claim(Claim{nullptr, &link}, target);
    }
  }

  // Only the links without a young verdict are requested.
  std::vector<web::LinkVerdict> verdicts(urls.size());
  std::vector<std::string> asked;
  std::vector<size_t> asked_index;
  for (size_t i = 0; i < urls.size(); ++i) {
    // An excluded link stays excluded, whatever an earlier run found.
    bool keyed = cache != nullptr && IsCacheableLink(urls[i]) &&
                 !(options.excluded && options.excluded(urls[i]));
    const web::LinkVerdict* cached = keyed ? cache->FindLink(urls[i]) : nullptr;
    if (cached != nullptr) {
      verdicts[i] = *cached;
    } else {
      // asked[k] is urls[asked_index[k]]: with slots 0 and 2 of four cached, asked_index is {1,
      // 3}. Excluded links go this way too and come back as kExcluded.
      asked.push_back(urls[i]);
      asked_index.push_back(i);
    }
  }
  std::vector<web::LinkVerdict> fresh(asked.size());
  if (!asked.empty()) {
    base::Status checked = web::CheckLinks(asked, options, progress, &fresh);
    // Nothing has been written to the report yet, so a failure leaves it as it was.
    if (!checked.ok()) return checked;
  }
  for (size_t k = 0; k < asked.size(); ++k) {
    size_t i = asked_index[k];
    verdicts[i] = std::move(fresh[k]);
    if (cache != nullptr && IsCacheableLink(urls[i])) {
      cache->PutLink(urls[i], verdicts[i]);
    }
  }

  report->links_checked = true;
  for (const web::LinkVerdict& verdict : verdicts) {
    if (verdict.state == web::LinkVerdict::State::kDead) ++report->dead;
    if (verdict.state == web::LinkVerdict::State::kRedirected) {
      ++report->redirected;
    }
    if (verdict.state == web::LinkVerdict::State::kUnverified) {
      ++report->unverified;
    }
    if (verdict.state == web::LinkVerdict::State::kExcluded) {
      ++report->excluded;
    }
  }
  // Counts are per distinct target, not per claim. The difference relies on report->excluded
  // having been zero on entry.
  report->links = urls.size() - report->excluded;
  for (const Claim& claimed : linked) {
    const web::LinkVerdict& verdict = verdicts[claimed.index];
    Problem problem;
    if (verdict.state == web::LinkVerdict::State::kDead) {
      problem = ClaimProblem(claimed, "link", "dead: " + verdict.reason);
    } else if (verdict.state == web::LinkVerdict::State::kRedirected) {
      std::string shown = web::ShownLink(verdict.final_url);
      problem = ClaimProblem(claimed, "redirect", "redirected to " + shown);
      problem.severity = Severity::kWarning;
      problem.redirect = std::move(shown);
    } else if (verdict.state == web::LinkVerdict::State::kUnverified) {
      problem =
          ClaimProblem(claimed, "link", verdict.reason + ", not verified");
      problem.severity = Severity::kWarning;
    } else {
      // Living and excluded targets give no problem.
      continue;
    }
    // Every link problem ends with the link it is about.
    problem.url = web::ShownLink(urls[claimed.index]);
    problem.message += ": " + problem.url;
    report->problems.push_back(std::move(problem));
  }
  // Claims run through the entries first and then the templates, so the problems still need
  // sorting.
  SortProblems(&report->problems);
  return base::Status::Ok();
}

}  // namespace vet

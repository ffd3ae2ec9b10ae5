#include "vet/link_rule.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vet/entry_rules.h"
#include "web/url.h"

namespace vet {
namespace {

// The cache holds no credential: a link with user info (as the messages
// would hide it, which covers a value that does not parse) stays out of it.
bool HasCredentials(std::string_view url) {
  return web::RedactCredentials(url) != url;
}

}  // namespace

bool CacheableVerdict(const web::LinkVerdict& verdict) {
  if (verdict.state != web::LinkVerdict::State::kDead) return true;
  int status = verdict.http_status;
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

catalog::Status CheckLinkRule(
    const Catalogue& catalogue, const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report, const LinkRuleExtras& extras) {
  // Each entry's target as an index into the distinct targets.
  std::vector<std::string> urls;
  std::unordered_map<std::string_view, size_t> index_of;
  std::vector<std::pair<const Entry*, size_t>> linked;
  for (const Entry& entry : catalogue.entries) {
    if (!entry.shaped || (extras.skip && extras.skip(entry))) continue;
    row::RowLink link = LinkOfEntry(entry);
    if (!link.found || link.target.empty()) continue;
    auto [it, added] = index_of.try_emplace(link.target, urls.size());
    if (added) urls.emplace_back(link.target);
    linked.emplace_back(&entry, it->second);
  }

  // Only the links without a young verdict are requested.
  std::vector<web::LinkVerdict> verdicts(urls.size());
  std::vector<std::string> asked;
  std::vector<size_t> asked_index;
  for (size_t i = 0; i < urls.size(); ++i) {
    bool keyed = extras.cache != nullptr && !HasCredentials(urls[i]);
    const web::LinkVerdict* cached =
        keyed ? extras.cache->FindLink(urls[i]) : nullptr;
    if (cached != nullptr) {
      verdicts[i] = *cached;
    } else {
      asked.push_back(urls[i]);
      asked_index.push_back(i);
    }
  }
  std::vector<web::LinkVerdict> fresh(asked.size());
  if (!asked.empty()) {
    catalog::Status checked = web::CheckLinks(asked, options, progress, &fresh);
    if (!checked.ok()) return checked;
  }
  for (size_t k = 0; k < asked.size(); ++k) {
    size_t i = asked_index[k];
    verdicts[i] = std::move(fresh[k]);
    if (extras.cache != nullptr && !HasCredentials(urls[i]) &&
        CacheableVerdict(verdicts[i])) {
      extras.cache->PutLink(urls[i], verdicts[i]);
    }
  }

  report->links_checked = true;
  report->links = urls.size();
  for (const web::LinkVerdict& verdict : verdicts) {
    if (verdict.state == web::LinkVerdict::State::kDead) ++report->dead;
    if (verdict.state == web::LinkVerdict::State::kRedirected) {
      ++report->redirected;
    }
  }
  for (const auto& [entry, index] : linked) {
    const web::LinkVerdict& verdict = verdicts[index];
    Problem problem;
    if (verdict.state == web::LinkVerdict::State::kDead) {
      problem = EntryProblem(*entry, "link", "dead: " + verdict.reason);
    } else if (verdict.state == web::LinkVerdict::State::kRedirected) {
      problem = EntryProblem(*entry, "redirect",
                             "redirected to " + verdict.final_url);
      problem.severity = Severity::kWarning;
    } else {
      continue;
    }
    problem.url = web::RedactCredentials(urls[index]);
    report->problems.push_back(std::move(problem));
  }
  SortProblems(&report->problems);
  return catalog::Status::Ok();
}

}  // namespace vet

#include "vet/link_rule.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vet/entry_rules.h"
#include "web/url.h"

namespace vet {

catalog::Status CheckLinkRule(
    const Catalogue& catalogue, const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report) {
  // Each entry's target as an index into the distinct targets.
  std::vector<std::string> urls;
  std::unordered_map<std::string_view, size_t> index_of;
  std::vector<std::pair<const Entry*, size_t>> linked;
  for (const Entry& entry : catalogue.entries) {
    if (!entry.shaped) continue;
    row::RowLink link = LinkOfEntry(entry);
    if (!link.found || link.target.empty()) continue;
    auto [it, added] = index_of.try_emplace(link.target, urls.size());
    if (added) urls.emplace_back(link.target);
    linked.emplace_back(&entry, it->second);
  }

  std::vector<web::LinkVerdict> verdicts(urls.size());
  catalog::Status checked = web::CheckLinks(urls, options, progress, &verdicts);
  if (!checked.ok()) return checked;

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
  report->links = urls.size() - report->excluded;
  for (const auto& [entry, index] : linked) {
    const web::LinkVerdict& verdict = verdicts[index];
    Problem problem;
    if (verdict.state == web::LinkVerdict::State::kDead) {
      problem = EntryProblem(*entry, "link", "dead: " + verdict.reason);
    } else if (verdict.state == web::LinkVerdict::State::kRedirected) {
      problem = EntryProblem(*entry, "redirect",
                             "redirected to " + verdict.final_url);
      problem.severity = Severity::kWarning;
    } else if (verdict.state == web::LinkVerdict::State::kUnverified) {
      problem = EntryProblem(*entry, "link",
                             verdict.reason + ", not verified: " +
                                 web::RedactCredentials(urls[index]));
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

#ifndef VET_LINK_RULE_H_
#define VET_LINK_RULE_H_

#include <functional>

#include "catalog/status.h"
#include "vet/cache.h"
#include "vet/list.h"
#include "vet/report.h"
#include "web/link_checker.h"

namespace vet {

// What the link rule may reuse, and what it leaves to other rules.
struct LinkRuleExtras {
  // Verdicts of earlier runs: a young one is taken instead of a request,
  // and each verdict that CacheableVerdict keeps is put there. A link that
  // carries credentials is neither looked up nor kept. May be null.
  ResultCache* cache = nullptr;
  // The entries whose links another rule checks (the repository pages,
  // with -repos); every entry's is requested when unset.
  std::function<bool(const Entry&)> skip;
};

// Whether a verdict may be reused by a later run: alive, redirected, or
// dead by a 4xx answer other than 408 and 429. Timeouts, failed
// connections, 5xx answers and rate limits may pass, so they are asked
// again.
bool CacheableVerdict(const web::LinkVerdict& verdict);

// "link" and "redirect": requests each distinct link target of the rows
// (entries of the right shape whose row has a link) once, with
// web::CheckLinks and `options`, calling `progress` as it goes. Each entry
// whose target is dead gets a "link" error with the reason, and each whose
// target ends alive at another URL a "redirect" warning naming that URL;
// both carry the target, its credentials hidden. Sets the link counts of
// `*report` and adds the problems, then puts them in report order. Fails
// only when the checker cannot run. `extras` as above: the links of skipped
// entries are not counted.
catalog::Status CheckLinkRule(
    const Catalogue& catalogue, const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report, const LinkRuleExtras& extras = {});

}  // namespace vet

#endif  // VET_LINK_RULE_H_

#ifndef VET_LINK_RULE_H_
#define VET_LINK_RULE_H_

#include <functional>

#include "catalog/status.h"
#include "vet/list.h"
#include "vet/report.h"
#include "web/link_checker.h"

namespace vet {

// "link" and "redirect": requests each distinct link target of the rows
// (entries of the right shape whose row has a link) once, with
// web::CheckLinks and `options`, calling `progress` as it goes. Each entry
// whose target is dead gets a "link" error with the reason, each whose
// target the answer does not verify a "link" warning "<reason>, not
// verified: <target>", and each whose target ends alive at another URL a
// "redirect" warning naming that URL; all carry the target, its credentials
// hidden. Sets the link counts of `*report` (the targets excluded by
// `options` not among those checked) and adds the problems, then puts them
// in report order. Fails only when the checker cannot run, with its
// message.
catalog::Status CheckLinkRule(
    const Catalogue& catalogue, const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report);

}  // namespace vet

#endif  // VET_LINK_RULE_H_

#ifndef VET_LINK_RULE_H_
#define VET_LINK_RULE_H_

#include <functional>
#include <vector>

#include "catalog/status.h"
#include "vet/list.h"
#include "vet/report.h"
#include "vet/template_links.h"
#include "web/link_checker.h"

namespace vet {

// Which links the link check requests.
struct LinkScope {
  // For each entry of the catalogue, whether its link is requested; every
  // entry's when empty.
  std::vector<bool> entries;
  // Links of the templates, of which those to the web are requested too.
  std::vector<TemplateLink> template_links;
};

// "link" and "redirect": requests each distinct link target of the rows
// (entries of the right shape whose row has a link) in `scope` and of the
// web links of its templates once, with web::CheckLinks and `options`,
// calling `progress` as it goes. Each entry or template link whose target is
// dead gets a "link" error with the reason, each whose target the answer
// does not verify a "link" warning "<reason>, not verified", and each whose
// target ends alive at another URL a "redirect" warning naming that URL;
// all carry the target, its credentials hidden, which also ends the message
// (": URL"). A problem of a template link is placed at the link. Sets the
// link counts of `*report` (the targets excluded by `options` not among
// those checked) and adds the problems, then puts them in report order.
// Fails only when the checker cannot run, with its message.
catalog::Status CheckLinkRule(
    const Catalogue& catalogue, const LinkScope& scope,
    const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report);

// The same for every entry and no template.
inline catalog::Status CheckLinkRule(
    const Catalogue& catalogue, const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report) {
  return CheckLinkRule(catalogue, LinkScope(), options, progress, report);
}

}  // namespace vet

#endif  // VET_LINK_RULE_H_

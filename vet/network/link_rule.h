#ifndef VET_NETWORK_LINK_RULE_H_
#define VET_NETWORK_LINK_RULE_H_

#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "list/list.h"
#include "vet/network/cache.h"
#include "vet/reports/report.h"
#include "vet/rules/template_links.h"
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
// (entries of the right shape whose row's link is an absolute http or https
// URL, web::IsRequestTarget) in `scope` and of the web links of its
// templates once, with web::CheckLinks and `options`, calling `progress` as
// it goes. Each entry or template link whose target is dead gets a "link"
// error with the reason, each whose target the answer does not verify a
// "link" warning "<reason>, not verified", and each whose target ends alive
// at another URL a "redirect" warning naming that URL, which is also its
// `redirect`; all carry the target as web::ShownLink shows it (credentials
// hidden, unprintable characters percent-encoded), which also ends the
// message (": URL"); so does the URL of a redirect. A problem of a template
// link is placed at the link. Sets the link counts of `*report` (the targets
// excluded by `options` not among those checked) and adds the problems, then
// puts them in report order. With a `cache`, a target without credentials
// that `options` does not exclude takes its young verdict there instead of a
// request, and each
// verdict that comes is offered to it (ResultCache::PutLink keeps what may
// serve a later run). Fails only when the checker cannot run, with its
// message.
base::Status CheckLinkRule(
    const list::LoadedEntries& catalogue, const LinkScope& scope,
    const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report, ResultCache* cache = nullptr);

// The same for every entry and no template.
inline base::Status CheckLinkRule(
    const list::LoadedEntries& catalogue, const web::LinkCheckOptions& options,
    const std::function<void(const web::LinkProgress&)>& progress,
    Report* report) {
  return CheckLinkRule(catalogue, LinkScope(), options, progress, report);
}

}  // namespace vet

#endif  // VET_NETWORK_LINK_RULE_H_

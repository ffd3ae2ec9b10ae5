#ifndef VET_SCOPE_CHANGED_H_
#define VET_SCOPE_CHANGED_H_

#include <string>
#include <vector>

#include "base/status.h"
#include "list/list.h"
#include "vet/network/link_rule.h"
#include "vet/rules/template_links.h"

namespace vet {

// For each entry of `now`, whether it is new or differs in Type, Data or
// Method from the entry of the same name in the catalogue text `then`:
// every entry when `then` holds no catalogue, and every entry of another
// shape, now or then.
std::vector<bool> ChangedEntries(const list::LoadedEntries& now,
                                 std::string then);

// For each of `links`, whether its destination is none of those of
// `then`, the links of the same file at another time.
std::vector<bool> NewLinks(const std::vector<TemplateLink>& links,
                           const std::vector<TemplateLink>& then);

// Narrows `*scope` (every entry of `catalogue`, and the template links
// found in the templates now) to what changed since the git revision `ref`
// of the list in `dir`: the entries of ChangedEntries against the data.json
// of `ref` (none there: every entry is new) and the template links of
// NewLinks against the same template there. Fails with the reason when git
// cannot read the revision (see git_revision.h); `*scope` is then as it was.
base::Status NarrowToChanges(const std::string& dir, const std::string& ref,
                             const list::LoadedEntries& catalogue,
                             LinkScope* scope);

}  // namespace vet

#endif  // VET_SCOPE_CHANGED_H_

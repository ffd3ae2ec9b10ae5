#ifndef VET_RULES_FILE_RULES_H_
#define VET_RULES_FILE_RULES_H_

#include <vector>

#include "list/list.h"
#include "vet/rules/problem.h"

namespace vet {

// "json": data.json cannot be read (`data_json` tells), or, as `catalogue`
// (LoadEntries of its text) found, is not valid JSON (placed where the text
// stops being valid) or holds no object. Returns true when the list can be
// checked further: a catalogue, or a missing or blank file, which is an
// empty list.
bool CheckJson(const list::ListFile& data_json,
               const list::LoadedEntries& catalogue,
               std::vector<Problem>* problems);

// "readme": README.md is missing, cannot be read, or differs from what
// tabulate would write now from `catalogue` and the templates of `files` (a
// missing template being empty, as tabulate takes it), placed at column 1 of
// the first line that differs. Writes and prints nothing. Compares nothing when
// the catalogue holds entries that tabulate would refuse, which the shape rule
// reports. Besides, a warning for a README.md longer than GitHub shows (500
// KiB): "README.md is 611 KiB; GitHub shows only the first 500 KiB of a
// README", its size in KiB rounded up.
void CheckReadme(const list::ListFiles& files,
                 const list::LoadedEntries& catalogue,
                 std::vector<Problem>* problems);

// "readme": a template of `files` that was not read because its real path
// leaves the list, told as a file that cannot be opened: "open
// template/foot.md: outside the list", an error of the template. A
// template that is missing or cannot be read for another reason is left to
// CheckReadme, as tabulate takes it.
void CheckTemplates(const list::ListFiles& files,
                    std::vector<Problem>* problems);

}  // namespace vet

#endif  // VET_RULES_FILE_RULES_H_

#ifndef VET_FILE_RULES_H_
#define VET_FILE_RULES_H_

#include <vector>

#include "vet/list.h"
#include "vet/report.h"

namespace vet {

// "json": data.json cannot be read, is not valid JSON (placed where the
// text stops being valid), or holds no object. Returns true when the text
// can be checked further: a catalogue, or a missing or blank file, which is
// an empty list.
bool CheckJson(const ListFile& data_json, std::vector<Problem>* problems);

// "readme": README.md is missing, cannot be read, or differs from what
// tabulate would write now from data.json and the templates (a missing
// template being empty, as tabulate takes it). Writes and prints nothing.
// Adds nothing when data.json holds entries that tabulate would refuse,
// which the shape rule reports.
void CheckReadme(const ListFiles& files, std::vector<Problem>* problems);

}  // namespace vet

#endif  // VET_FILE_RULES_H_

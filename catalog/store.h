#ifndef CATALOG_STORE_H_
#define CATALOG_STORE_H_

#include <ostream>
#include <string>

#include "catalog/status.h"

namespace catalog {

// Tells, without printing, whether the catalogue file `path` can take a
// store: ok when it is missing, empty or white space only (a store starts an
// empty catalogue), or holds a catalogue, and can be written. Otherwise an
// error in the words that writeJSON would report.
Status checkStorable(const std::string& path = "data.json");

// Stores one catalogue entry: the record {Type: category, Data: data,
// Method: method} under `name`, replacing any entry of that name, and writes
// every other entry back; the file is rewritten whole in the catalogue
// format. Prints on `out` the one line "Successfully Opened <path>" or, when
// the open fails, "open <path>: <reason>", and nothing else.
//
// A missing, empty or white-space-only file starts from an empty catalogue.
// Any other content that yields no catalogue is refused with an error naming
// the file and the problem ("<path>: not valid JSON", "read <path>: is a
// directory", ...), and a failed write fails with "write <path>: <reason>";
// in both cases the file stays exactly as it was. An exclusive lock on the
// file's directory is held from the read to the rename, so that concurrent
// stores into one directory lose no entry.
Status writeJSON(const std::string& category, const std::string& name,
                 const std::string& method, const std::string& data,
                 std::ostream& out, const std::string& path = "data.json");

}  // namespace catalog

#endif  // CATALOG_STORE_H_

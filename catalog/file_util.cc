#include "catalog/file_util.h"

namespace catalog {

// Stub: replaced by the real file helpers.
std::string ErrnoText(int) { return ""; }
std::string FileErrorText(std::string_view, std::string_view, int) { return ""; }
int ReadAll(int, std::string*) { return 0; }
Status ReplaceFile(const std::string&, std::string_view) { return Status::Ok(); }

}  // namespace catalog

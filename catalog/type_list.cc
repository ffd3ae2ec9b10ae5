#include "catalog/type_list.h"

namespace catalog {

// Stub: replaced by the real reader.
void readTypeList(ByteSource*, const std::function<void(const std::string&)>&) {}
std::vector<std::string> ReadTypeListNames(ByteSource*) { return {}; }

}  // namespace catalog

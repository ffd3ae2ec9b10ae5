#include "catalog/list_files.h"

namespace catalog {

std::string OpenedLine(std::string_view path) {
  return "Successfully Opened " + std::string(path);
}

}  // namespace catalog

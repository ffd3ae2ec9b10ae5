#include "catalog/list_files.h"

#include "files/file_util.h"

namespace catalog {

std::string OpenedLine(std::string_view path) {
  return "Successfully Opened " + std::string(path);
}

std::string CannotBeReadText(const base::Status& failure) {
  return "cannot be read: " + failure.message();
}

}  // namespace catalog

#include "catalog/type_list.h"

#include <cstring>

#include "base/quote.h"
#include "catalog/list_files.h"

namespace catalog {

void ReadTypeList(base::ByteSource* file,
                  const std::function<void(const std::string&)>& on_name) {
  if (file == nullptr) return;
  char buffer[kTypeListLineLimit];
  size_t start = 0;  // first byte not yet taken
  size_t end = 0;    // one past the last byte read
  for (;;) {
    // Take the names already in the buffer before reading any further, so
    // that a terminal's lines are handed on as they come.
    void* nl = std::memchr(buffer + start, '\n', end - start);
    if (nl != nullptr) {
      size_t line_end = static_cast<size_t>(static_cast<char*>(nl) - buffer);
      size_t text_end = line_end;
      if (text_end > start && buffer[text_end - 1] == '\r') --text_end;
      on_name(std::string(buffer + start, text_end - start));
      start = line_end + 1;
      continue;
    }
    if (end - start == kTypeListLineLimit) return;  // the line does not fit
    if (start > 0) {
      std::memmove(buffer, buffer + start, end - start);
      end -= start;
      start = 0;
    }
    ssize_t n = file->Read(buffer + end, kTypeListLineLimit - end);
    if (n <= 0) {
      if (end > start) on_name(std::string(buffer + start, end - start));
      return;
    }
    end += static_cast<size_t>(n);
  }
}

std::vector<std::string> ReadTypeListNames(base::ByteSource* file) {
  std::vector<std::string> names;
  ReadTypeList(file,
               [&names](const std::string& name) { names.push_back(name); });
  return names;
}

std::string NotInTypeListText(std::string_view type) {
  return "type " + base::QuoteForMessage(type) + " is not in " + kTypeList;
}

}  // namespace catalog

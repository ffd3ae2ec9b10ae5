// Fuzzes the reading of a Markdown list section by section: whatever the
// text, it must give what reading the whole text gives, every item with its
// place, name, link, description, type and method, every link that is no
// URL, the head and the foot. The input is the list's text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "enlist/markdown_list.h"

namespace {

bool SameItem(const enlist::ListItem& a, const enlist::ListItem& b) {
  return a.place.line == b.place.line && a.place.column == b.place.column &&
         a.name == b.name && a.url == b.url && a.description == b.description &&
         a.type == b.type && a.method == b.method;
}

bool SameList(const enlist::MarkdownList& a, const enlist::MarkdownList& b) {
  if (a.size() != b.size() || a.not_linked.size() != b.not_linked.size() ||
      a.head != b.head || a.foot != b.foot) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameItem(a[i], b[i])) return false;
  }
  for (size_t i = 0; i < a.not_linked.size(); ++i) {
    const enlist::ListSkip& x = a.not_linked[i];
    const enlist::ListSkip& y = b.not_linked[i];
    if (x.place.line != y.place.line || x.place.column != y.place.column ||
        x.name != y.name || x.url != y.url || x.bare != y.bare) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!SameList(enlist::ReadMarkdownList(text, enlist::ListParse::kInSections),
                enlist::ReadMarkdownList(text, enlist::ListParse::kWhole))) {
    std::abort();
  }
  return 0;
}

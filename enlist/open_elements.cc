#include "enlist/open_elements.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "enlist/element_kinds.h"

namespace enlist::nesting {

OpenElements::OpenElements() : kinds_(KindsOfKeys()) { topmost_.fill(-1); }

void OpenElements::Push(Key key, Space space, bool html_inside) {
  OpenElement entry{key, space, html_inside, topmost_[key], {}};
  int32_t index = TopIndex() + 1;
  KindSet kinds = kinds_[key];
  for (int kind = 0; kind < kKindCount; ++kind) {
    entry.nearest[kind] = (kinds & (1u << kind)) != 0 ? index
                          : index > 0 ? open_.back().nearest[kind]
                                      : -1;
  }
  topmost_[key] = index;
  open_.push_back(entry);
  deepest_ = std::max(deepest_, open_.size());
}

void OpenElements::RemoveAt(int32_t index) {
  above_.assign(open_.begin() + index + 1, open_.end());
  PopFrom(index);
  for (const OpenElement& entry : above_) {
    Push(entry.key, entry.space, entry.html_inside);
  }
}

}  // namespace enlist::nesting

#ifndef ENLIST_OPEN_ELEMENTS_H_
#define ENLIST_OPEN_ELEMENTS_H_

// Internal to the lookup library (and its tests): the title search's pieces.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "enlist/element_kinds.h"

namespace enlist::nesting {

struct OpenElement {
  Key key;
  Space space;
  bool html_inside;   // a foreign integration point: HTML goes inside
  int32_t next_same;  // the open element below with the same key, or -1
  // For each kind, the topmost open element of that kind up to this one.
  int32_t nearest[kKindCount];
};

// The stack of open elements as the tree builder keeps it, indexed from 0
// at the bottom; -1 stands for no element. Every question that the tree
// builder asks of it takes constant time, except those about a list of
// keys, which take one step for each key. Memory running out throws
// std::bad_alloc.
class OpenElements {
 public:
  OpenElements();

  OpenElements(const OpenElements&) = delete;
  OpenElements& operator=(const OpenElements&) = delete;

  bool empty() const { return open_.empty(); }
  size_t size() const { return open_.size(); }
  // The most elements that were open at once.
  size_t deepest() const { return deepest_; }

  // The element at `index`, which must be open.
  const OpenElement& at(int32_t index) const {
    return open_[static_cast<size_t>(index)];
  }
  // The current element; the stack must not be empty.
  const OpenElement& top() const { return open_.back(); }
  int32_t TopIndex() const { return static_cast<int32_t>(open_.size()) - 1; }
  bool IsTop(Key key) const {
    return !open_.empty() && open_.back().key == key;
  }

  // The topmost open element with `key`, or with any of `keys`, or -1.
  int32_t Topmost(Key key) const { return topmost_[key]; }
  int32_t TopmostOf(std::initializer_list<Key> keys) const {
    int32_t found = -1;
    for (Key key : keys) found = std::max(found, topmost_[key]);
    return found;
  }

  // The topmost open element of `kind`, or -1.
  int32_t Nearest(Kind kind) const {
    return open_.empty() ? -1 : open_.back().nearest[kind];
  }

  // Whether the element at `index` is open and in the scope that `bound`
  // elements make.
  bool InScope(int32_t index, Kind bound) const {
    return index >= 0 && Nearest(bound) <= index;
  }

  void Push(Key key, Space space = Space::kHtml, bool html_inside = false);

  void Pop() {
    topmost_[open_.back().key] = open_.back().next_same;
    open_.pop_back();
  }

  // Pops the element at `index` and all above it.
  void PopFrom(int32_t index) {
    while (TopIndex() >= index) Pop();
  }

  // Pops all above the element at `index`.
  void PopAbove(int32_t index) { PopFrom(index + 1); }

  void PopIfTop(Key key) {
    if (IsTop(key)) Pop();
  }

  // Takes the element at `index` out and leaves those above it open, in
  // one step for each of those.
  void RemoveAt(int32_t index);

 private:
  const std::array<KindSet, kKeys>& kinds_;
  std::vector<OpenElement> open_;
  std::vector<OpenElement> above_;  // kept for RemoveAt's reuse
  std::array<int32_t, kKeys> topmost_;
  size_t deepest_ = 0;
};

}  // namespace enlist::nesting

#endif  // ENLIST_OPEN_ELEMENTS_H_

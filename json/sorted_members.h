#ifndef JSON_SORTED_MEMBERS_H_
#define JSON_SORTED_MEMBERS_H_

// The order in which an object's members count: ascending byte order of
// their names (unsigned bytes, a prefix first, as std::string_view compares
// them), and of a name given more than once only the last in text order.
// The reader stores objects so, the writer writes them so, and everything
// that reads a catalogue beside them (the in-place view, the store, the
// list checker's places) orders its entries so.
//
// Each function takes the items in text order and `name`, a callable that
// gives an item's name as something that converts to std::string_view.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

// Whether the names of [first, last) stand in strictly ascending order: the
// items are in member order already, no name repeated.
template <typename It, typename Name>
bool NamesAscending(It first, It last, const Name& name) {
  return std::adjacent_find(first, last, [&](const auto& a, const auto& b) {
           return !(std::string_view(name(a)) < std::string_view(name(b)));
         }) == last;
}

// Sorts [first, last) by name, stably: items of equal names stay in text
// order, the one that counts last.
template <typename It, typename Name>
void SortByName(It first, It last, const Name& name) {
  auto less = [&](const auto& a, const auto& b) {
    return std::string_view(name(a)) < std::string_view(name(b));
  };
  // Entry records are small and often out of order (Type, Data, Method):
  // an insertion sort takes no buffer, as stable_sort does.
  if (last - first <= 16) {
    for (It i = first; i != last; ++i) {
      auto item = std::move(*i);
      It j = i;
      for (; j != first && less(item, *std::prev(j)); --j) {
        *j = std::move(*std::prev(j));
      }
      *j = std::move(item);
    }
    return;
  }
  std::stable_sort(first, last, less);
}

// Of [first, last), sorted by SortByName, keeps the last item of each run of
// equal names, moved to the front in order. Returns the end of those kept.
template <typename It, typename Name>
It KeepLastOfEachName(It first, It last, const Name& name) {
  It kept = first;
  for (It i = first; i != last; ++i) {
    It next = std::next(i);
    if (next != last &&
        std::string_view(name(*next)) == std::string_view(name(*i))) {
      continue;
    }
    if (kept != i) *kept = std::move(*i);
    ++kept;
  }
  return kept;
}

// Puts [first, last), in text order, in member order: sorted by name, of
// equal names only the last. Returns the end of the items kept; those after
// it are left moved from. Items already in member order are not moved.
template <typename It, typename Name>
It SortKeepingLast(It first, It last, const Name& name) {
  if (NamesAscending(first, last, name)) return last;
  SortByName(first, last, name);
  return KeepLastOfEachName(first, last, name);
}

}  // namespace json

#endif  // JSON_SORTED_MEMBERS_H_

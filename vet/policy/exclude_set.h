#ifndef VET_POLICY_EXCLUDE_SET_H_
#define VET_POLICY_EXCLUDE_SET_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace vet {

// The exclusion patterns of the link check: RE2 regular expressions (linear
// in the text, whatever the pattern), each matched unanchored, all of them
// in one pass. Added, then compiled once, then matched any number of times.
class ExcludeSet {
 public:
  ExcludeSet();
  ~ExcludeSet();
  ExcludeSet(ExcludeSet&&) noexcept;
  ExcludeSet& operator=(ExcludeSet&&) noexcept;

  // Adds `pattern` (UTF-8), whose index is the count of those added before.
  // Fails with RE2's reason for an invalid pattern, e.g. "missing ): (a",
  // its unprintable characters escaped (base::EscapeUnprintable);
  // the set is then as before. Not after Compile().
  base::Status Add(std::string_view pattern);

  // Makes the patterns added ready to match. Fails when they do not fit in
  // RE2's memory limit.
  base::Status Compile();

  size_t size() const;

  // Whether some pattern matches somewhere in `text`; when `matched` is not
  // null, sets it to the indices of all those that match, ascending. Nothing
  // matches before Compile().
  bool Match(std::string_view text, std::vector<int>* matched = nullptr) const;

 private:
  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
};

}  // namespace vet

#endif  // VET_POLICY_EXCLUDE_SET_H_

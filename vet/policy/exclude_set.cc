#include "vet/policy/exclude_set.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <string>

#include "base/quote.h"

namespace vet {
namespace {

RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);  // a library prints nothing
  return options;
}

}  // namespace

struct ExcludeSet::Patterns {
  Patterns() : set(PatternOptions(), RE2::UNANCHORED) {}
  RE2::Set set;
  // Each pattern alone, for a text on which the set's DFA runs out of
  // memory: a single RE2 falls back to a slower matcher instead.
  std::vector<std::unique_ptr<RE2>> each;
  bool compiled = false;
};

ExcludeSet::ExcludeSet() : patterns_(std::make_unique<Patterns>()) {}
ExcludeSet::~ExcludeSet() = default;
ExcludeSet::ExcludeSet(ExcludeSet&&) noexcept = default;
ExcludeSet& ExcludeSet::operator=(ExcludeSet&&) noexcept = default;

base::Status ExcludeSet::Add(std::string_view pattern) {
  auto alone = std::make_unique<RE2>(
      re2::StringPiece(pattern.data(), pattern.size()), PatternOptions());
  // RE2's reason quotes the piece of the pattern at fault as it stands.
  if (!alone->ok()) {
    return base::Status::Error(base::EscapeUnprintable(alone->error()));
  }
  std::string error;
  if (patterns_->set.Add(re2::StringPiece(pattern.data(), pattern.size()),
                         &error) < 0) {
    return base::Status::Error(base::EscapeUnprintable(error));
  }
  patterns_->each.push_back(std::move(alone));
  return base::Status::Ok();
}

base::Status ExcludeSet::Compile() {
  if (!patterns_->each.empty() && !patterns_->set.Compile()) {
    return base::Status::Error("the exclude patterns are too large to compile");
  }
  patterns_->compiled = true;
  return base::Status::Ok();
}

size_t ExcludeSet::size() const { return patterns_->each.size(); }

bool ExcludeSet::Match(std::string_view text, std::vector<int>* matched) const {
  if (matched != nullptr) matched->clear();
  if (!patterns_->compiled || patterns_->each.empty()) return false;
  re2::StringPiece piece(text.data(), text.size());
  std::vector<int> found;
  RE2::Set::ErrorInfo error{RE2::Set::kNoError};
  // Without indices wanted, the set may stop at the first match.
  bool any = patterns_->set.Match(piece, matched != nullptr ? &found : nullptr,
                                  &error);
  if (!any && error.kind == RE2::Set::kOutOfMemory) {
    for (size_t i = 0; i < patterns_->each.size(); ++i) {
      if (RE2::PartialMatch(piece, *patterns_->each[i])) {
        found.push_back(static_cast<int>(i));
        if (matched == nullptr) break;
      }
    }
    any = !found.empty();
  }
  if (matched != nullptr) {
    std::sort(found.begin(), found.end());
    *matched = std::move(found);
  }
  return any;
}

}  // namespace vet

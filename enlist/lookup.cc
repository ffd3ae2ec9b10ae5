#include "enlist/lookup.h"

namespace enlist {

// Stub: replaced by the real lookup.
Classification classifyUrl(const std::string&, std::string_view) { return {}; }
std::optional<std::string> repositoryName(const ParsedUrl&) { return std::nullopt; }
Description pageDescription(const std::string&, PageFetcher&, TerminalInput&,
                            std::ostream&, std::ostream&) {
  return {};
}

}  // namespace enlist

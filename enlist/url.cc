#include "enlist/url.h"

namespace enlist {

// Stub: replaced by the real URL split.
catalog::Status ParseUrl(std::string_view, ParsedUrl*) { return catalog::Status::Ok(); }
std::string StripUserInfo(std::string_view value) { return std::string(value); }
std::string QuoteForMessage(std::string_view value) { return std::string(value); }

}  // namespace enlist

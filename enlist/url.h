#ifndef ENLIST_URL_H_
#define ENLIST_URL_H_

#include <string>
#include <string_view>

#include "catalog/status.h"

namespace enlist {

// A URI reference split as RFC 3986 describes, with the fields kept as typed
// except where noted.
struct ParsedUrl {
  std::string scheme;     // lower-cased; empty for a relative reference
  bool has_authority = false;  // the value had "//" after the scheme
  std::string user_info;  // before the authority's last "@", without it
  bool has_user_info = false;
  std::string host;       // the rest of the authority, with ":port"
  std::string path;       // percent-decoded
  std::string raw_path;   // as typed
  std::string query;      // after "?", without it
  bool has_query = false;
  std::string fragment;   // after "#", without it
};

// Parses `value`. Fails with the reason alone (for example
// "invalid URL escape \"%zz\""); classifyUrl builds the message.
catalog::Status ParseUrl(std::string_view value, ParsedUrl* url);

// `value` with its user info (from the authority's start to its last "@",
// the "@" included) removed, and nothing else changed. A value that is no
// URL, or has no user info, is returned unchanged.
std::string StripUserInfo(std::string_view value);

// `value` in double quotes, with a double quote, a backslash or a
// non-printable byte written as a backslash escape.
std::string QuoteForMessage(std::string_view value);

}  // namespace enlist

#endif  // ENLIST_URL_H_

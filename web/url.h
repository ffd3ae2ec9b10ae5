#ifndef WEB_URL_H_
#define WEB_URL_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace web {

// A URI reference split as RFC 3986 describes, with the fields kept as typed
// except where noted.
struct ParsedUrl {
  std::string value;  // the whole reference as typed
  // `value` without its user info (see StripUserInfo): what a link may show.
  std::string link;
  // `value` as a message may show it: RedactCredentials(value).
  std::string shown;
  std::string scheme;          // lower-cased; empty for a relative reference
  bool has_authority = false;  // the value had "//" after the scheme
  std::string user_info;       // before the authority's last "@", without it
  bool has_user_info = false;
  std::string user_name;  // user info before its first ":", percent-decoded
  std::string password;   // user info after its first ":", percent-decoded
  bool has_password = false;
  std::string host;      // the rest of the authority, with ":port"
  std::string path;      // percent-decoded
  std::string raw_path;  // as typed
  std::string query;     // after "?", without it, as typed
  bool has_query = false;
  std::string fragment;  // after "#", without it, percent-decoded
  bool has_fragment = false;
  // For an absolute value whose path does not begin with "/" (such as
  // "mailto:x@y"): everything between the scheme's ":" and the query. The
  // path fields are then empty.
  std::string opaque;

  bool operator==(const ParsedUrl&) const = default;
};

// Parses `value`. Fails with the reason alone (for example
// "invalid URL escape \"%zz\""); ParseFailureMessage builds the message. A
// piece of the value that the reason quotes is shown as "***" when it may be
// part of the credentials (see RedactCredentials). The empty value gives an
// all-empty URL.
base::Status ParseUrl(std::string_view value, ParsedUrl* url);

// The reference `ref` resolved against the absolute URL `base` as
// ResolveReference does, split as ParseUrl would split the result, with no
// second parse: the pieces of a valid base and a valid reference make a valid
// URL.
ParsedUrl ResolveUrl(const ParsedUrl& base, const ParsedUrl& ref);

// `value` with its user info (from the authority's start to its last "@",
// the "@" included) removed, and nothing else changed. A value that is no
// URL, or has no user info, is returned unchanged.
std::string StripUserInfo(std::string_view value);

// `value` as a message may show it, whether or not it parses: the password
// of its user info (after the user info's first ":") replaced by "***", and
// a user info without a password (a token given as the user name) replaced
// by "***" whole. For a value that parses with an authority, the user info
// is exactly the authority's. Otherwise it is whatever could be one, at two
// places: from the value's start, and after its first "//", each up to the
// last "@" before the next "/"; for a value that does not parse, the second
// runs to the value's last "@", since a "/", "?" or "#" in a password cuts
// the authority short. So " https://u:pw@h/" (a leading blank), "h_s://u:pw@h/"
// and "u:pw@h" all read "u:***@". Unchanged when no "@" ends such a part.
// Every message of the programs that shows a value given to them, or one
// read from a file or the environment, shows it through this function.
std::string RedactCredentials(std::string_view value);

// `value` as a line of a report may show it as it stands, unquoted:
// RedactCredentials(value) with each byte of an unprintable character
// (base::UnprintableLength: control characters, U+2028, U+2029, invalid
// UTF-8) percent-encoded, "%0A" for a line feed, so that a link read from a
// file or an answer never breaks or forges a line of a CI log. A valid URL
// of printable text is returned as RedactCredentials returns it.
std::string ShownLink(std::string_view value);

// `text` with every credential of `value` replaced by "***": the value
// itself by its redacted form, then the raw and the decoded forms of its
// password, or of a user info without a password, wherever they stand
// (credentials found as RedactCredentials finds them). For reasons worded
// by another library, which may quote the value.
std::string ScrubCredentials(std::string text, std::string_view value);
// The same for a value already parsed.
std::string ScrubCredentials(std::string text, const ParsedUrl& url);

// "parse \"<value>\": <reason>", the value quoted and redacted as above:
// the message for a value that ParseUrl rejected with `reason`.
std::string ParseFailureMessage(std::string_view value,
                                const base::Status& reason);

// Whether `url` can be the target of a request of these tools: its scheme
// is http or https, and it has a host. Fails with the reason, for the
// scheme "unsupported protocol scheme \"<scheme>\"" (quoted as
// base::QuoteForMessage quotes), for the host `no_host`: the page fetch
// and the link check have always worded that one apart ("no Host in request
// URL", "no host in URL"), and their users see it.
base::Status CheckRequestTarget(const ParsedUrl& url, std::string_view no_host);

// Whether `value` parses (ParseUrl) as a URL that CheckRequestTarget
// accepts: an absolute http or https URL with a host. Cheap for the plain
// links of a list, which it tells without a parse.
bool IsRequestTarget(std::string_view value);

// `value` without its fragment (from the first "#").
std::string_view WithoutFragment(std::string_view value);

// Resolves the reference `ref` against the absolute URL `base` by RFC 3986
// section 5.2 (dot segments removed, components kept as typed) and returns
// the result in its string form.
std::string ResolveReference(std::string_view base, std::string_view ref);

// `text` with every byte that may not stand in a request target's path
// (`allow_question_mark` false) or query (true) percent-encoded; existing
// escapes are kept.
std::string EncodeForRequest(std::string_view text, bool allow_question_mark);

}  // namespace web

#endif  // WEB_URL_H_

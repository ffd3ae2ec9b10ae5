#ifndef WEB_RESPONSE_HEAD_H_
#define WEB_RESPONSE_HEAD_H_

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// What the clients (the page fetch, the link check, the API client) read of
// one response's head: its status and the header fields that they act on.
struct ResponseHead {
  // The digits after the status line's first blank as a number, read no
  // further than the first four past any leading zeros (so never above
  // 9999); 0 when none follow.
  long status = 0;
  bool headers_done = false;  // of the final (non-1xx) response
  bool has_location = false;
  std::string location;  // the first non-empty Location
  bool has_retry_after = false;
  std::string retry_after;        // the first Retry-After
  long long content_length = -1;  // -1 when not given or not a number
  bool challenge = false;         // "cf-mitigated: challenge": a bot challenge
  bool gzip = false;              // the last Content-Encoding is gzip or x-gzip
  // The code host's quota: X-RateLimit-Remaining (requests left) and
  // X-RateLimit-Reset (when the quota is renewed, in seconds since the
  // epoch); -1 when not given or not a whole number.
  long long rate_limit_remaining = -1;
  long long rate_limit_reset = -1;
};

// Reads one header line as libcurl hands it over: a status line
// ("HTTP/1.1 404 Not Found", "HTTP/2 200") starts a response afresh, a
// line of blanks alone ends its headers, and the lines after the final
// response's end (trailers) are ignored. A field's name is what comes
// before the line's first ":", matched in any letter case; its value is
// the rest without the blanks (space, tab, CR, LF) around it. So a name
// with a blank before the colon ("Location : /a") or a continuation line
// (one that begins with a blank) is none of the fields above, and a line
// without a colon is ignored. Returns true for the line that ends the final
// response's headers (a 1xx response is not final).
bool ReadHeaderLine(std::string_view line, ResponseHead* head);

// 301, 302, 303, 307 and 308: the redirects that the clients follow.
bool IsRedirect(long status);

// "<status> <text>" for a common status ("404 Not Found"), else
// "HTTP <status>".
std::string StatusReason(long status);

// The delay that a Retry-After value asks for at `now`, in whole seconds:
// delta-seconds as given (a value of more than six digits as 1000000), an
// HTTP date as the seconds from `now` to it, rounded up, 0 when it has
// passed. nullopt for a value that is neither.
std::optional<long> RetryDelay(std::string_view value, std::time_t now);

}  // namespace web

#endif  // WEB_RESPONSE_HEAD_H_

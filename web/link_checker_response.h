#ifndef WEB_LINK_CHECKER_RESPONSE_H_
#define WEB_LINK_CHECKER_RESPONSE_H_

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// What the link check and the API client read of one response's headers.
struct LinkResponse {
  long status = 0;
  bool headers_done = false;  // of the final (non-1xx) response
  bool has_location = false;
  std::string location;  // the first non-empty Location, trimmed
  bool has_retry_after = false;
  std::string retry_after;
  long long content_length = -1;  // -1 when not given or not a number
  bool challenge = false;         // "cf-mitigated: challenge": a bot challenge
  // The code host's quota: X-RateLimit-Remaining (requests left) and
  // X-RateLimit-Reset (when the quota is renewed, in seconds since the
  // epoch); -1 when not given or not a whole number.
  long long rate_limit_remaining = -1;
  long long rate_limit_reset = -1;
};

// Reads one header line as libcurl hands it over: a status line
// ("HTTP/1.1 404 Not Found", "HTTP/2 200") starts a response afresh, a
// blank line ends its headers, and the lines after the final response's
// end (trailers) are ignored. Field names match in any letter case.
// Returns true for the line that ends the final response's headers (a 1xx
// response is not final).
bool ReadHeaderLine(std::string_view line, LinkResponse* response);

// 301, 302, 303, 307 and 308: the answers that the link check follows.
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

#endif  // WEB_LINK_CHECKER_RESPONSE_H_

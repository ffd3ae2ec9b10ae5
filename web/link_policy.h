#ifndef WEB_LINK_POLICY_H_
#define WEB_LINK_POLICY_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// What an answer's status makes of a link.
enum class AnswerMeaning {
  kOk,     // alive
  kWarn,   // not verified: a warning, not dead
  kError,  // dead
};

// A table of what statuses mean: exact codes (100 to 999) and classes (the
// first digit, 1 to 9, for "4xx").
struct StatusMeanings {
  std::map<int, AnswerMeaning> codes;
  std::map<int, AnswerMeaning> classes;

  // The meaning that the table gives `status`: its exact code's, else its
  // class's; nullopt when the table names neither.
  std::optional<AnswerMeaning> Find(long status) const;
};

// What the link check does for one host.
struct HostPolicy {
  StatusMeanings status;
  int jobs = 0;  // at most this many in flight to the host; 0: the default
  // Sent with every request to the host (and to no other), in this order.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The link check's rules for the answers and the hosts.
struct LinkPolicy {
  StatusMeanings status;
  // By host name: lower case, without a port or the brackets of an IPv6
  // address.
  std::map<std::string, HostPolicy, std::less<>> hosts;

  // The policy of `host` (any letter case, with or without a port), or null.
  const HostPolicy* FindHost(std::string_view host) const;

  // What the status `code` means for an answer of a host whose policy is
  // `host` (null for none): the host's table first, then the global one,
  // then the defaults: 2xx ok, anything else an error.
  AnswerMeaning Meaning(const HostPolicy* host, long code) const;
};

// The host name of a URL's host field ("Example.org:8080", "[::1]:80"), as
// LinkPolicy keys it: lower case, without the port and the brackets.
std::string HostName(std::string_view host);

// Whether `status` is a gateway's failure, 502, 503 or 504: the answers
// that the link check and the API client ask again.
bool IsGatewayFailure(long status);

}  // namespace web

#endif  // WEB_LINK_POLICY_H_

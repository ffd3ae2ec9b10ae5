#ifndef WEB_LINK_CHECKER_H_
#define WEB_LINK_CHECKER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "catalog/status.h"
#include "web/proxy.h"

namespace web {

struct LinkCheckOptions {
  int jobs = 128;               // requests in flight at once
  int per_host = 8;             // at most this many in flight to one host
  double timeout_seconds = 20;  // per request, up to the response's headers
  int max_requests = 10;        // per link, redirects and a retry included
  EnvGetter env = ProcessEnvironment();  // the proxy variables
};

struct LinkVerdict {
  enum class State { kAlive, kRedirected, kDead };
  State state = State::kAlive;
  int http_status = 0;  // the last response's status, 0 when none came
  // For kDead, why: "404 Not Found" (or "HTTP 599" for a status without a
  // common text), "connection refused", "timed out after 20 s", "rate
  // limited", "could not resolve host", ...; for a link that failed after
  // a redirect, followed by " at <URL>". Never holds credentials.
  std::string reason;
  // For kRedirected: the URL where the redirects ended alive, its
  // credentials as "***".
  std::string final_url;
};

struct LinkProgress {
  size_t done = 0;   // links with a verdict
  size_t total = 0;  // links to check
  size_t dead = 0;   // of those done
};

// Checks each of `urls` (absolute http or https URLs, distinct) and sets
// (*verdicts)[i] for urls[i]; a value that is no such URL is dead with the
// parser's reason.
//
// Each request is a GET whose response is read no further than the read
// that brings the end of its headers, and never kept, so memory does not
// grow with the pages (a small page that came whole in that read leaves its
// connection open for the next request; any other ends the transfer). At most
// `options.jobs` requests are in flight, at most `options.per_host` of them
// to one host (host and port), over connections reused per host and
// multiplexed where the server speaks HTTP/2. A 2xx answer is alive. A
// redirect (301, 302, 303, 307, 308) is followed with its Location resolved
// against the request's URL, at most `options.max_requests` requests per
// link; one that ends alive at another URL is kRedirected. Any other status,
// a failed name lookup, connection or TLS handshake, and a request without
// headers after `options.timeout_seconds` are dead. A 429 or 503 whose
// Retry-After (seconds or an HTTP date) is at most 60 s is asked again once
// after that delay, while the other links go on; one that answers so again,
// or asks for a longer delay, is dead as "rate limited". The proxy for each
// request is chosen by ChooseProxy from `options.env`, as enlist chooses it; a
// refused proxy makes the link dead with its reason. A link's user info goes as
// Basic authorization to its own host only (and from an https link, over
// https only), never to another host that a redirect leads to.
//
// `progress`, when set, is called on the calling thread after each link
// that gets its verdict and about ten times a second while waiting. Fails
// only when the checker cannot run at all (libcurl cannot start); a dead
// link is a verdict, not a failure.
catalog::Status CheckLinks(
    const std::vector<std::string>& urls, const LinkCheckOptions& options,
    const std::function<void(const LinkProgress&)>& progress,
    std::vector<LinkVerdict>* verdicts);

}  // namespace web

#endif  // WEB_LINK_CHECKER_H_

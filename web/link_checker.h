#ifndef WEB_LINK_CHECKER_H_
#define WEB_LINK_CHECKER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "web/link_policy.h"
#include "web/proxy.h"

namespace web {

// The defaults of the options below, which vet's flags, usage text and
// policy give as their own.
inline constexpr int kDefaultLinkJobs = 128;
inline constexpr int kDefaultLinkJobsPerHost = 8;
inline constexpr int kDefaultLinkTimeoutSeconds = 20;
inline constexpr int kDefaultLinkMaxRequests = 10;
inline constexpr int kDefaultLinkRetries = 1;

struct LinkCheckOptions {
  int jobs = kDefaultLinkJobs;             // requests in flight at once
  int per_host = kDefaultLinkJobsPerHost;  // at most this many to one host
  // Per request, up to the response's headers.
  double timeout_seconds = kDefaultLinkTimeoutSeconds;
  int max_requests = kDefaultLinkMaxRequests;  // per link along its redirects
  int retries = kDefaultLinkRetries;           // further tries (see CheckLinks)
  std::string user_agent;  // the User-Agent sent; empty: libcurl's
  LinkPolicy policy;       // what answers mean, and the hosts' settings
  // Given a link without its user info: true for a link not to request.
  std::function<bool(std::string_view)> excluded;
  EnvGetter env = ProcessEnvironment();  // the proxy variables
};

struct LinkVerdict {
  enum class State {
    kAlive,
    kRedirected,
    kDead,
    kUnverified,  // an answer that tells nothing of the link: a warning
    kExcluded,    // not requested
  };
  State state = State::kAlive;
  int http_status = 0;  // the last response's status, 0 when none came
  // For kDead, why: "404 Not Found" (or "HTTP 599" for a status without a
  // common text), "connection refused", "timed out after 20 s", "could not
  // resolve host", "header too large", ...; for a link that failed after a
  // redirect, followed by " at <URL>". For kUnverified: "blocked by a bot
  // challenge", "rate limited", or the status ("403 Forbidden") that the
  // policy takes for a warning. Never holds credentials.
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
// parser's reason. A link for which `options.excluded` (when set) is true,
// given the link without its user info, is kExcluded and never requested.
//
// Each request is a GET whose response is read no further than the read
// that brings the end of its headers, and never kept, so memory does not
// grow with the pages (a small page that came whole in that read leaves its
// connection open for the next request; any other ends the transfer). At most
// `options.jobs` requests are in flight, at most `options.per_host` of them
// to one host (host and port), or the host's own `jobs` of the policy, over
// connections reused per host and multiplexed where the server speaks
// HTTP/2; fewer when the descriptors that the process may still open would
// not hold them (about three a request, some kept in reserve). Each request
// sends `options.user_agent` and the headers that the policy gives its host.
//
// An answer that carries "cf-mitigated: challenge" is kUnverified, "blocked
// by a bot challenge", whatever its status. A redirect (301, 302, 303, 307,
// 308) is followed with its Location resolved against the request's URL, at
// most `options.max_requests` requests per link; one without a Location is
// dead. A 429, or a 503 with a Retry-After, is a rate limit: when its
// Retry-After (seconds or an HTTP date) is at most 60 s the request is made
// again after that delay, up to `options.retries` times; else, or when still
// limited, the link is kUnverified, "rate limited", never dead. A failed
// connection (refused, or closed or reset before the headers), a request
// without headers after `options.timeout_seconds`, and a 502, 503 or 504
// that the policy does not take for ok are made again after 1 s, then 2 s,
// 4 s..., up to `options.retries` times in all for the link (a failed
// connection's request on a new connection). Every other
// answer means what `options.policy` says of its status for the host that
// gave it (LinkPolicy::Meaning): ok is alive (kRedirected when it came from
// another URL than the link's), a warning kUnverified with the status as
// the reason, an error dead. A failed name lookup or TLS handshake, and a
// failure left after the retries, are dead. While a request waits for its
// next try, the other links go on. The proxy for each request is chosen by
// ChooseProxy from `options.env`, as enlist chooses it; a refused proxy
// makes the link dead with its reason. A link's user info goes as Basic
// authorization to its own host only (and from an https link, over https
// only), never to another host that a redirect leads to.
//
// `progress`, when set, is called on the calling thread after each link
// that gets its verdict and about ten times a second while waiting. Fails
// when the checker cannot run at all (libcurl cannot start), and with "out
// of file descriptors" when a connection cannot be made for want of a
// descriptor: the failure is the checker's, not a verdict on the link. A
// dead link is a verdict, not a failure.
base::Status CheckLinks(
    const std::vector<std::string>& urls, const LinkCheckOptions& options,
    const std::function<void(const LinkProgress&)>& progress,
    std::vector<LinkVerdict>* verdicts);

}  // namespace web

#endif  // WEB_LINK_CHECKER_H_

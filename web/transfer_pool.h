#ifndef WEB_TRANSFER_POOL_H_
#define WEB_TRANSFER_POOL_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "web/proxy.h"
#include "web/response_head.h"
#include "web/url.h"

namespace web {

// The longest Retry-After that a client waits for before asking again.
inline constexpr long kMaxRetryAfterSeconds = 60;
// The most of a body that a client keeps, counted after decoding: a small
// gzip body can decode to gigabytes, and a server can send without end.
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

// What a transfer reads of its answer.
enum class BodyUse {
  // The head only: the transfer ends once its headers are complete. A body
  // that came whole in the read that ended them is taken (and dropped), so
  // that the connection can serve the next request; any other ends the
  // transfer at its first bytes, which closes the connection.
  kHeadOnly,
  // The whole body, decoded by libcurl, up to kMaxBodyBytes; a longer one
  // stops there, failed with TransferFault::kBodyTooLarge.
  kWhole,
  // A page: a redirect (IsRedirect) with a Location, or a 301 to 303
  // without, ends at its headers; any other body is kept up to
  // kMaxBodyBytes after decoding a gzip Content-Encoding here (GzipDecoder:
  // libcurl takes a stream that stops short for a whole one). A longer,
  // corrupt or truncated body is a failure after the head.
  kPage,
};

// How a failure is worded.
enum class FailureWords {
  kTools,    // CurlFailureReason's words: "connection refused", ...
  kLibcurl,  // libcurl's own text, trimmed; "out of memory" when memory ran
             // out in a callback, "TLS handshake timeout"
};

struct TransferPoolOptions {
  int slots = 1;  // transfers in flight at most (at least one)
  // Per request, its body included; 0: no limit beyond the connection
  // phase (30 s) and the TLS handshake (10 s).
  double timeout_seconds = 0;
  BodyUse body = BodyUse::kWhole;
  FailureWords words = FailureWords::kTools;
  std::string user_agent;  // empty: "libcurl/<version>"
  // Fit the slots and the connections kept open to the descriptors that
  // the process may still open (about three a transfer, some kept in
  // reserve), and tell a failure for want of a descriptor
  // (TransferFault::kOutOfDescriptors). Connections stay open for later
  // requests of their hosts, several per slot.
  bool fit_descriptors = false;
};

// One request. The user name and password of `url` go as Basic
// authorization when `has_user_info` is set; whatever credentials its
// `value` or its fields hold never show in a failure.
struct TransferRequest {
  uint64_t job = 0;  // the caller's name for it
  ParsedUrl url;     // http or https, with a host (CheckRequestTarget)
  ProxyChoice proxy;
  std::string referer;  // sent when not empty
  // Whose share of the slots it takes: at most `group_limit` transfers of
  // one group are in flight at once (the link check's hosts). The groups
  // with requests queued take turns.
  std::string group;
  int group_limit = 1 << 30;
  int headers = 0;  // a header set from AddHeaders; 0: the common ones
  // The body of a POST, which must outlive the transfer; null for a GET.
  const std::string* post = nullptr;
  // On a new connection rather than one kept open: for a request made again
  // after its connection failed (libcurl would otherwise try a reused one
  // that the server closed twice, once on it and once on a new one).
  bool fresh_connection = false;
};

// The kinds of a failed transfer that its callers tell apart: the code of
// TransferResult::outcome. One code a failure: a connection that could not
// be made for want of a descriptor is kOutOfDescriptors, not kTransient,
// since its cause is ours, not the host's.
enum class TransferFault {
  // The request was never made: libcurl could not make a handle for it (out
  // of memory). The message is then kCannotStartClient.
  kCannotStart,
  // Before the head, for want of a descriptor (with `fit_descriptors`
  // only).
  kOutOfDescriptors,
  // Before the head, one that trying again may mend: a refused, failed or
  // closed connection, a timeout, a TLS handshake past its limit.
  kTransient,
  // BodyUse::kWhole: the body passed the cap, after the head.
  kBodyTooLarge,
};

// How one request ended.
struct TransferResult {
  uint64_t job = 0;
  ResponseHead head;  // `headers_done` once the final answer's head came
  std::string body;   // for BodyUse kWhole and kPage
  // Ok when the transfer ended as its BodyUse says it should. Otherwise an
  // error that tells why not, in the pool's FailureWords: before the head
  // was complete, the failure of the request; after it, that of reading the
  // body. Its code is a TransferFault for the kinds above, none for the
  // rest. The credentials of the request's URL and of its proxy never show.
  base::Status outcome;
  // BodyUse::kPage: a redirect, ended at its head. Not a failure: `outcome`
  // is then ok.
  bool redirect = false;
};

// The delay that the Retry-After of `head` asks for now, in whole seconds;
// nullopt when it has none or none that reads as a delay (RetryDelay).
std::optional<long> RetryAfterSeconds(const ResponseHead& head);

// That delay when a client waits for it: at most kMaxRetryAfterSeconds.
std::optional<std::chrono::steady_clock::duration> RetryAfterWait(
    const ResponseHead& head);

// The wait before the `retry`th try again (counted from 1): `first`,
// doubled for each further one.
std::chrono::steady_clock::duration Backoff(
    std::chrono::steady_clock::duration first, int retry);

// The one libcurl multi loop of the clients: easy handles made as they are
// needed and reused, the tools' set-up of each (SetUpCurlHandle and
// SetUpCurlRequest), HTTP/2 multiplexed over TLS, the TLS handshake's
// watch, requests queued, delayed for a retry, and started as soon as a
// slot is free. Not thread-safe: one caller drives it with Run.
class TransferPool {
 public:
  explicit TransferPool(TransferPoolOptions options);
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // Starts libcurl. Fails with kCannotStartClient (curl_request.h) when it
  // cannot.
  base::Status Start();

  // Adds a set of request header lines ("Name: value", "Name:" to take a
  // header away, "Name;" for an empty value) and sets `*set` to its number
  // for TransferRequest::headers. Fails with kCannotStartClient when memory
  // runs out, leaving `*set`.
  base::Status AddHeaders(const std::vector<std::string>& lines, int* set);

  // Queues `request`, or queues it again after `delay`.
  void Submit(TransferRequest request);
  void SubmitAfter(std::chrono::steady_clock::duration delay,
                   TransferRequest request);

  // Runs the transfers until at least one has ended or `wait` has passed,
  // and appends those that ended to `*ended`. Returns false when there was
  // nothing to run: no request queued, delayed or in flight.
  bool Run(std::chrono::milliseconds wait, std::vector<TransferResult>* ended);

  // Takes back every request not in flight (queued or delayed) and returns
  // their jobs; those in flight go on.
  std::vector<uint64_t> Withdraw();

  // Requests queued, delayed or in flight.
  size_t pending() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web

#endif  // WEB_TRANSFER_POOL_H_

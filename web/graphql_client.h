#ifndef WEB_GRAPHQL_CLIENT_H_
#define WEB_GRAPHQL_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "web/proxy.h"

namespace web {

struct TransferResult;

struct GraphQlOptions {
  // The API's address: an https URL, or an http URL of a loopback address
  // (for tests); the token goes nowhere else.
  std::string endpoint;
  std::string token;  // sent as "Authorization: bearer <token>"; never shown
  int in_flight = 2;  // at most this many requests at once
  double timeout_seconds = 20;  // per request, its answer's body included
  int retries = 2;              // of a 502, 503 or 504
  // The wait before the first retry, doubled before each further one.
  std::chrono::milliseconds backoff{1000};
  EnvGetter env = ProcessEnvironment();  // the proxy variables
};

// How one post ended.
struct GraphQlAnswer {
  uint64_t id = 0;
  // The final answer's status, 0 when none came (a network failure).
  long status = 0;
  std::string body;  // of a 2xx answer
  // Empty for a 2xx answer read whole; otherwise why the post failed, in
  // the tools' words: "connection refused", "timed out after 20 s",
  // "502 Bad Gateway", "answer too large" ... Never holds the token.
  std::string failure;
  // A 403 or 429 that the quota or Retry-After explains: the remaining
  // requests are 0, or the delay asked for was longer than 60 s or had been
  // waited out once already.
  bool rate_limited = false;
  // The token was refused: a 401, or a 403 whose answer says "Bad
  // credentials". Every later post would be refused alike.
  bool token_refused = false;
  // The quota that the final answer told (X-RateLimit-Remaining and
  // X-RateLimit-Reset, seconds since the epoch); -1 when it did not.
  long long rate_limit_remaining = -1;
  long long rate_limit_reset = -1;
  int requests = 0;  // made for this post, retries included
};

// POSTs of JSON documents to one GraphQL endpoint over the transfer pool
// (transfer_pool.h), with the tools' libcurl set-up (SetUpCurlHandle: TLS
// verified, no redirect followed), the proxy chosen by ChooseProxy from
// `options.env`, and "Content-Type: application/json". The token goes as
// "Authorization: bearer <token>" to the endpoint only: redirects are never
// followed, and a proxy never sees it. At most `options.in_flight` requests
// are in flight, posts taken in the order given.
//
// A 502, 503 or 504 is asked again up to `options.retries` times, after
// its Retry-After when that is at most 60 s, else after the backoff (1 s,
// then 2 s ...); a 403 or 429 with a Retry-After of at most 60 s, while
// the quota is not spent and the token is not refused, is asked again once
// after it. The other posts go on meanwhile. An answer body is kept up to
// 16 MiB after decoding; a longer one fails as "answer too large".
class GraphQlClient {
 public:
  explicit GraphQlClient(GraphQlOptions options);
  ~GraphQlClient();
  GraphQlClient(const GraphQlClient&) = delete;
  GraphQlClient& operator=(const GraphQlClient&) = delete;

  // Checks the endpoint, chooses its proxy and starts libcurl. Fails with
  // the reason for an endpoint that may not carry the token ("the API
  // address \"<url>\" is not https, nor http to a loopback address", its
  // credentials hidden), is no URL, or has a proxy that ChooseProxy
  // refuses ("the API address: <reason>"), and with "cannot start the HTTP
  // client".
  base::Status Start();

  // Queues a POST of `body` under `id` (the caller's name for it).
  void Post(uint64_t id, std::string body);

  // Runs the transfers until at least one post has ended or `wait` has
  // passed, and appends the posts that ended to `*done`. Returns false
  // when there was nothing to run: no post queued, waiting to be asked
  // again or in flight.
  bool Run(std::chrono::milliseconds wait, std::vector<GraphQlAnswer>* done);

  // Takes back every post not in flight (queued, or waiting to be asked
  // again) and returns their ids; those in flight go on.
  std::vector<uint64_t> Withdraw();

  // The requests that have ended so far, retries included.
  size_t requests() const { return requests_; }

 private:
  struct Pending;
  struct Connection;

  void Submit(uint64_t job, std::chrono::steady_clock::duration delay);
  void Finish(TransferResult* ended, std::vector<GraphQlAnswer>* done);

  GraphQlOptions options_;
  // By job; the bodies outlive the transfers of `connection_` that post them.
  std::map<uint64_t, std::unique_ptr<Pending>> pending_;
  std::unique_ptr<Connection> connection_;
  uint64_t next_job_ = 0;
  size_t requests_ = 0;
};

}  // namespace web

#endif  // WEB_GRAPHQL_CLIENT_H_

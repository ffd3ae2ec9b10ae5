#ifndef WEB_API_CLIENT_H_
#define WEB_API_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "web/proxy.h"

namespace web {

struct ParsedUrl;
struct TransferResult;

// One API that the client asks: a code host's.
struct ApiSite {
  // The API's address, under which every request's path goes: an https URL,
  // or an http URL of a loopback address (for tests); the token goes
  // nowhere else.
  std::string address;
  std::string token;  // never shown
  // The word before the token in "Authorization: <word> <token>": "bearer"
  // (GitHub), "Bearer" (GitLab), "token" (Forgejo and Gitea).
  std::string authorization = "bearer";
  int in_flight = 2;  // at most this many of its requests at once
};

struct ApiOptions {
  std::vector<ApiSite> sites;   // numbered from 0 in this order
  double timeout_seconds = 20;  // per request, its answer's body included
  int retries = 2;              // of a 502, 503 or 504
  // The wait before the first retry, doubled before each further one.
  std::chrono::milliseconds backoff{1000};
  EnvGetter env = ProcessEnvironment();  // the proxy variables
};

// The kinds of a failed request that its callers tell apart: the code of
// ApiAnswer::outcome. The two never hold at once: a refused token is told
// before any limit.
enum class ApiFault {
  // The token was refused: a 401, or a 403 whose answer says "Bad
  // credentials". Every later request with it would be refused alike.
  kTokenRefused,
  // A 403 or 429 that the quota or Retry-After explains: the remaining
  // requests are 0, or the delay asked for was longer than 60 s or had been
  // waited out once already.
  kRateLimited,
};

// How one request ended.
struct ApiAnswer {
  uint64_t id = 0;
  int site = 0;
  // The final answer's status, 0 when none came (a network failure).
  long status = 0;
  std::string body;  // of a 2xx answer
  // Of a redirect (IsRedirect) with a Location, which is never followed:
  // that Location as sent.
  std::string location;
  // Ok for a 2xx answer read whole; otherwise an error that tells why the
  // request failed, in the tools' words: "connection refused", "timed out
  // after 20 s", "502 Bad Gateway", "404 Not Found", "301 Moved
  // Permanently", "answer too large" ... Never holds the token. Its code is
  // an ApiFault for the kinds above, none for the rest.
  base::Status outcome;
  // The quota that the final answer told (X-RateLimit-Remaining and
  // X-RateLimit-Reset, seconds since the epoch); -1 when it did not.
  long long rate_limit_remaining = -1;
  long long rate_limit_reset = -1;
  int requests = 0;  // made for this one, retries included
};

// Requests to the APIs of `options.sites` over one transfer pool
// (transfer_pool.h): POSTs of JSON documents (GraphQL) and GETs (REST),
// with the tools' libcurl set-up (SetUpCurlHandle: TLS verified, no
// redirect followed), the proxy chosen by ChooseProxy from `options.env`
// for each site, "Accept: application/json", and for a POST "Content-Type:
// application/json". A site's token goes as "Authorization: <word>
// <token>" to that site's address only: redirects are never followed (a
// redirect is an answer, its Location told), and a proxy never sees it. At
// most a site's `in_flight` requests to it are in flight (a group of the
// pool each), requests taken in the order given.
//
// A 502, 503 or 504 is asked again up to `options.retries` times, after
// its Retry-After when that is at most 60 s, else after the backoff (1 s,
// then 2 s ...); a 403 or 429 with a Retry-After of at most 60 s, while
// the quota is not spent and the token is not refused, is asked again once
// after it. The other requests go on meanwhile. An answer body is kept up
// to 16 MiB after decoding; a longer one fails as "answer too large".
class ApiClient {
 public:
  explicit ApiClient(ApiOptions options);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // Checks each site's address, chooses its proxy and starts libcurl.
  // Fails with the reason for an address that may not carry the token
  // ("the API address \"<url>\" is not https, nor http to a loopback
  // address", its credentials hidden), is no URL, or has a proxy that
  // ChooseProxy refuses ("the API address: <reason>"), and with "cannot
  // start the HTTP client".
  base::Status Start();

  // Queues a POST of `body` under `id` (the caller's name for it) to the
  // address of `site` followed by `path` (empty, or beginning with "/",
  // its bytes as they go in the request).
  void Post(uint64_t id, std::string body, int site = 0,
            std::string_view path = "");
  // Queues a GET of the address of `site` followed by `path`.
  void Get(uint64_t id, std::string_view path, int site = 0);

  // Runs the transfers until at least one request has ended or `wait` has
  // passed, and appends those that ended to `*done`. Returns false when
  // there was nothing to run: no request queued, waiting to be asked again
  // or in flight.
  bool Run(std::chrono::milliseconds wait, std::vector<ApiAnswer>* done);

  // Takes back every request not in flight (queued, or waiting to be asked
  // again) and returns their ids; those in flight go on. Of `site` alone
  // when it is 0 or more: the others' then go on as queued, those waiting
  // to be asked again without waiting further.
  std::vector<uint64_t> Withdraw(int site = -1);

  // The requests that have ended so far, retries included.
  size_t requests() const { return requests_; }

 private:
  struct Pending;
  struct Connection;

  void Queue(uint64_t id, int site, std::string_view path, std::string body,
             bool post);
  // The URL of `path` under the address of `site`; false for a site that
  // is not there or a path that would leave the address's host.
  bool Address(int site, std::string_view path, ParsedUrl* url) const;
  // Ends the request `job` as one that cannot go out.
  void Fail(uint64_t job);
  void Submit(uint64_t job, std::chrono::steady_clock::duration delay);
  void Finish(TransferResult* ended, std::vector<ApiAnswer>* done);

  ApiOptions options_;
  // By job; the bodies outlive the transfers of `connection_` that post them.
  std::map<uint64_t, std::unique_ptr<Pending>> pending_;
  std::unique_ptr<Connection> connection_;
  std::vector<ApiAnswer> failed_;  // ended before they went out
  uint64_t next_job_ = 0;
  size_t requests_ = 0;
};

}  // namespace web

#endif  // WEB_API_CLIENT_H_

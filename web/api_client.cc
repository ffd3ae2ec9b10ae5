/*
 * Sends GET and POST requests to a fixed set of sites through one transfer pool and turns their
 * ends into ApiAnswers. Queue stores each request as a Pending under a job number of its own,
 * Address builds its URL and Submit hands it to the pool; requests queued before Start are sent by
 * Start. Run drives the pool and passes each ended transfer to Finish, which either submits the
 * same job again or records the answer and erases the Pending. Requests that cannot be addressed
 * skip the pool and wait in failed_ for the next Run.
 */
#include "web/api_client.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "base/quote.h"
#include "web/curl_request.h"
#include "web/link_policy.h"
#include "web/response_head.h"
#include "web/transfer_pool.h"
#include "web/url.h"

namespace web {
namespace {

using Clock = std::chrono::steady_clock;

// GitHub answers a token it does not know with a 401, and on some roads
// with a 403, both bodies {"message": "Bad credentials", ...}. A 403 of a
// spent quota or of a missing scope says something else.
bool RefusesToken(long status, std::string_view body) {
  // The search includes both quotes, so a longer message that merely contains these words does not
  // match.
  return status == 401 || (status == 403 && body.find("\"Bad credentials\"") !=
                                                std::string_view::npos);
}

}  // namespace

// What one request keeps across its attempts. The map holds it by pointer, so its address stays
// the same while other requests come and go; the pool is given a pointer to `body`.
struct ApiClient::Pending {
  uint64_t id = 0;
  int site = 0;
  ParsedUrl url;
  bool post = false;
  std::string body;
  std::string raw;  // the path as given
  // Counts every ended transfer, also those sent again, and is reported in the answer.
  int requests = 0;
  int gateway_retries = 0;
  bool waited_out = false;  // a 403 or 429 was waited out once
};

namespace {

// One site's way: its address, its proxy, and its header sets.
struct Site {
  ParsedUrl address;
  std::string address_text;  // without a "/" at its end
  ProxyChoice proxy;
  int post_headers = 0;  // the pool's header sets
  int get_headers = 0;
  std::string group;
  int in_flight = 1;
};

}  // namespace

// The sites and the pool of their requests.
struct ApiClient::Connection {
  explicit Connection(TransferPoolOptions options) : pool(std::move(options)) {}

  // In the order of options_.sites, so one site number indexes both.
  std::vector<Site> sites;
  TransferPool pool;
};

ApiClient::ApiClient(ApiOptions options) : options_(std::move(options)) {
  for (ApiSite& site : options_.sites) {
    // With at least one transfer per site, no site's limit can be zero. A negative number of
    // retries becomes 0 below, which means none.
    site.in_flight = std::max(1, site.in_flight);
  }
  options_.retries = std::max(0, options_.retries);
}

// Defined here, where Pending and Connection are complete types, as deleting them requires.
ApiClient::~ApiClient() = default;

namespace {

// Checks the address of `api` and fills `*site`, its header sets aside.
base::Status SiteOf(const ApiSite& api, const EnvGetter& env, Site* site) {
  base::Status parsed = ParseUrl(api.address, &site->address);
  if (!parsed.ok()) {
    return base::Status::Error("the API address: " +
                               ParseFailureMessage(api.address, parsed));
  }
  const ParsedUrl& address = site->address;
  // Plain http would carry the token unencrypted, so it is accepted only when the traffic stays on
  // this machine.
  bool allowed =
      !address.host.empty() &&
      (address.scheme == "https" ||
       (address.scheme == "http" && IsLoopbackAddress(address.host)));
  if (!allowed) {
    return base::Status::Error(
        "the API address " +
        base::QuoteForMessage(RedactCredentials(api.address)) +
        " is not https, nor http to a loopback address");
  }
  // The token is the only credential sent: user info in the address is not.
  site->address.has_user_info = false;
  site->address_text = api.address;
  while (!site->address_text.empty() && site->address_text.back() == '/') {
    site->address_text.pop_back();
  }
  // Every request of a site goes the same way.
  if (base::Status chosen = ChooseProxy(site->address, env, &site->proxy);
      !chosen.ok()) {
    return base::Status::Error("the API address: " + chosen.message());
  }
  site->in_flight = api.in_flight;
  return base::Status::Ok();
}

}  // namespace

// Builds the connection in a local and stores it only once the pool runs and the header sets
// exist. After a failure the client is still not started and keeps its queued requests.
base::Status ApiClient::Start() {
  TransferPoolOptions pool;
  pool.slots = 0;
  // Room for every site at its own limit: limits of 2 and 3 give 5 slots. The minimum of 1 covers
  // an empty list of sites.
  for (const ApiSite& site : options_.sites) pool.slots += site.in_flight;
  pool.slots = std::max(1, pool.slots);
  pool.timeout_seconds = options_.timeout_seconds;
  pool.body = BodyUse::kWhole;
  auto connection = std::make_unique<Connection>(std::move(pool));
  for (const ApiSite& api : options_.sites) {
    Site site;
    if (base::Status checked = SiteOf(api, options_.env, &site);
        !checked.ok()) {
      return checked;
    }
    site.group = std::to_string(connection->sites.size());
    connection->sites.push_back(std::move(site));
  }
  if (base::Status started = connection->pool.Start(); !started.ok()) {
    return started;
  }
  for (size_t i = 0; i < options_.sites.size(); ++i) {
    const ApiSite& api = options_.sites[i];
    Site& site = connection->sites[i];
    // In a libcurl header list, a name with nothing after the colon removes the header that
    // libcurl would send by itself.
    std::vector<std::string> lines = {"Accept:", "Expect:"};
    if (!api.token.empty()) {
      lines.push_back("Authorization: " + api.authorization + " " + api.token);
    }
    if (base::Status added =
            connection->pool.AddHeaders(lines, &site.get_headers);
        !added.ok()) {
      return added;
    }
    // Added after the GET set was registered, so only POST requests carry it.
    lines.push_back("Content-Type: application/json");
    if (base::Status added =
            connection->pool.AddHeaders(lines, &site.post_headers);
        !added.ok()) {
      return added;
    }
  }
  // Must come before the loop below: Address and Submit both read connection_.
  connection_ = std::move(connection);
  // Those queued before the start: their addresses are known now.
  std::vector<std::pair<uint64_t, std::string>> early;
  // Collected first because Fail erases from pending_, which would break a loop running over the
  // map itself.
  for (auto& [job, pending] : pending_) early.emplace_back(job, pending->raw);
  for (auto& [job, path] : early) {
    Pending& pending = *pending_[job];
    if (!Address(pending.site, path, &pending.url)) {
      Fail(job);
      continue;
    }
    Submit(job, Clock::duration::zero());
  }
  return base::Status::Ok();
}

void ApiClient::Post(uint64_t id, std::string body, int site,
                     std::string_view path) {
  Queue(id, site, path, std::move(body), true);
}

void ApiClient::Get(uint64_t id, std::string_view path, int site) {
  Queue(id, site, path, "", false);
}

// Stores the request before checking it, so that Fail can find it and a bad site or path comes
// back from Run as an answer with the caller's id. Since jobs have their own numbers, ids may
// repeat.
void ApiClient::Queue(uint64_t id, int site, std::string_view path,
                      std::string body, bool post) {
  auto pending = std::make_unique<Pending>();
  pending->id = id;
  pending->site = site;
  pending->post = post;
  pending->body = std::move(body);
  pending->raw = std::string(path);
  uint64_t job = next_job_++;
  // Stays valid after the move, which hands over the pointer and leaves the object in place.
  Pending& queued = *pending;
  pending_[job] = std::move(pending);
  if (!connection_) return;  // sent once started
  if (!Address(site, path, &queued.url)) {
    Fail(job);
    return;
  }
  Submit(job, Clock::duration::zero());
}

bool ApiClient::Address(int site, std::string_view path, ParsedUrl* url) const {
  if (site < 0 || static_cast<size_t>(site) >= connection_->sites.size() ||
      (!path.empty() && path.front() != '/')) {
    return false;
  }
  const Site& way = connection_->sites[static_cast<size_t>(site)];
  if (path.empty()) {
    *url = way.address;
    return true;
  }
  std::string text = way.address_text + std::string(path);
  // The path cannot lead elsewhere, but the token is worth the test.
  if (!ParseUrl(text, url).ok() || url->scheme != way.address.scheme ||
      url->host != way.address.host) {
    return false;
  }
  // address_text still contains any user info of the configured address, so parsing it can set the
  // flag again.
  url->has_user_info = false;
  return true;
}

void ApiClient::Fail(uint64_t job) {
  auto found = pending_.find(job);
  Pending& pending = *found->second;
  ApiAnswer answer;
  answer.id = pending.id;
  answer.site = pending.site;
  answer.outcome = base::Status::Error("not a request of the API");
  failed_.push_back(std::move(answer));
  pending_.erase(found);
}

// The request points at pending.body, so the Pending must outlive the transfer. Finish and
// Withdraw erase it only after the pool has given the job back.
void ApiClient::Submit(uint64_t job, Clock::duration delay) {
  if (!connection_) return;
  const Pending& pending = *pending_[job];
  const Site& site = connection_->sites[static_cast<size_t>(pending.site)];
  TransferRequest request;
  request.job = job;
  request.url = pending.url;
  request.proxy = site.proxy;
  request.group = site.group;
  request.group_limit = site.in_flight;
  request.headers = pending.post ? site.post_headers : site.get_headers;
  request.post = pending.post ? &pending.body : nullptr;
  if (delay > Clock::duration::zero()) {
    connection_->pool.SubmitAfter(delay, std::move(request));
  } else {
    connection_->pool.Submit(std::move(request));
  }
}

// Returns the caller's ids of the requests taken back, which then get no answer from Run. A
// negative site means every site. The pool hands back jobs regardless of site, so those of other
// sites are submitted again.
std::vector<uint64_t> ApiClient::Withdraw(int site) {
  std::vector<uint64_t> ids;
  if (!connection_) return ids;
  for (uint64_t job : connection_->pool.Withdraw()) {
    auto found = pending_.find(job);
    if (found == pending_.end()) continue;
    if (site >= 0 && found->second->site != site) {
      Submit(job, Clock::duration::zero());
      continue;
    }
    ids.push_back(found->second->id);
    pending_.erase(found);
  }
  return ids;
}

// True means there is an answer or the wait is over, so it can come with nothing added. False
// means not started, or that the pool had nothing to run and no answer was added.
bool ApiClient::Run(std::chrono::milliseconds wait,
                    std::vector<ApiAnswer>* done) {
  if (!connection_) return false;
  size_t before = done->size();
  // Requests that never went out end first.
  for (ApiAnswer& answer : failed_) done->push_back(std::move(answer));
  failed_.clear();
  Clock::time_point deadline = Clock::now() + wait;
  std::vector<TransferResult> ended;
  for (;;) {
    // Rounded up, so that 0.4 ms left waits 1 ms and does not spin on waits of zero.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    ended.clear();
    bool ran = connection_->pool.Run(
        std::max(left, std::chrono::milliseconds::zero()), &ended);
    for (TransferResult& result : ended) Finish(&result, done);
    if (!ran) return done->size() > before;
    // An ended transfer may have been sent again without an answer; the loop then goes on with the
    // time left.
    if (done->size() > before || Clock::now() >= deadline) return true;
  }
}

void ApiClient::Finish(TransferResult* ended, std::vector<ApiAnswer>* done) {
  TransferResult& result = *ended;
  ++requests_;
  uint64_t job = result.job;
  Pending& pending = *pending_.at(job);
  ++pending.requests;
  const ResponseHead& response = result.head;
  long status = response.headers_done ? response.status : 0;
  bool read = response.headers_done && result.outcome.ok();

  // With retries at 2, a request meets at most three gateway failures; the third is reported as an
  // ordinary status error.
  if (read && IsGatewayFailure(status) &&
      pending.gateway_retries < options_.retries) {
    ++pending.gateway_retries;
    // A wait named by the server takes precedence over the backoff, whose count starts at 1.
    Submit(job, RetryAfterWait(response).value_or(
                    Backoff(options_.backoff, pending.gateway_retries)));
    return;
  }
  bool refused = response.headers_done && RefusesToken(status, result.body);
  bool limited_status = status == 403 || status == 429;
  // With a remaining count of 0 the request is not held here: the answer goes out as kRateLimited,
  // with the reset time.
  if (read && limited_status && !refused &&
      response.rate_limit_remaining != 0) {
    std::optional<Clock::duration> asked = RetryAfterWait(response);
    // Waited out once per request, apart from the gateway retries; a second such status is
    // answered.
    if (asked && !pending.waited_out) {
      pending.waited_out = true;
      Submit(job, *asked);
      return;
    }
  }

  ApiAnswer answer;
  answer.id = pending.id;
  answer.site = pending.site;
  answer.requests = pending.requests;
  answer.status = status;
  answer.rate_limit_remaining = response.rate_limit_remaining;
  answer.rate_limit_reset = response.rate_limit_reset;
  // The order decides: a 403 with "Bad credentials" is kTokenRefused even when the remaining count
  // is 0. A 403 or 429 with neither a spent quota nor a Retry-After gets a plain status error
  // without a code.
  if (!response.headers_done) {
    // The pool's codes are its own: the reason alone goes on.
    if (!result.outcome.ok()) {
      answer.outcome = base::Status::Error(result.outcome.message());
    }
  } else if (refused) {
    answer.outcome =
        base::Status::Error(StatusReason(status), ApiFault::kTokenRefused);
  } else if (limited_status &&
             (response.rate_limit_remaining == 0 || response.has_retry_after)) {
    answer.outcome =
        base::Status::Error(StatusReason(status), ApiFault::kRateLimited);
  } else if (status < 200 || status >= 300) {
    answer.outcome = base::Status::Error(StatusReason(status));
    if (IsRedirect(status) && response.has_location) {
      answer.location = response.location;
    }
  } else if (result.outcome.code<TransferFault>() ==
             TransferFault::kBodyTooLarge) {
    answer.outcome = base::Status::Error("answer too large");
  } else if (!result.outcome.ok()) {
    answer.outcome =
        base::Status::Error("reading the answer: " + result.outcome.message());
  } else {
    answer.body = std::move(result.body);
  }
  // Ends the life of `pending` and its request body, so the answer must be filled in before this.
  pending_.erase(job);
  done->push_back(std::move(answer));
}

}  // namespace web

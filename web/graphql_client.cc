#include "web/graphql_client.h"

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
  return status == 401 || (status == 403 && body.find("\"Bad credentials\"") !=
                                                std::string_view::npos);
}

}  // namespace

struct GraphQlClient::Pending {
  uint64_t id = 0;
  std::string body;
  int requests = 0;
  int gateway_retries = 0;
  bool waited_out = false;  // a 403 or 429 was waited out once
};

// The endpoint, the way to it, and the pool of its posts.
struct GraphQlClient::Connection {
  explicit Connection(TransferPoolOptions options) : pool(std::move(options)) {}

  ParsedUrl endpoint;
  ProxyChoice proxy;
  int headers = 0;  // the pool's header set of every post
  TransferPool pool;
};

GraphQlClient::GraphQlClient(GraphQlOptions options)
    : options_(std::move(options)) {
  options_.in_flight = std::max(1, options_.in_flight);
  options_.retries = std::max(0, options_.retries);
}

GraphQlClient::~GraphQlClient() = default;

base::Status GraphQlClient::Start() {
  TransferPoolOptions pool;
  pool.slots = options_.in_flight;
  pool.timeout_seconds = options_.timeout_seconds;
  pool.body = BodyUse::kWhole;
  auto connection = std::make_unique<Connection>(std::move(pool));
  base::Status parsed = ParseUrl(options_.endpoint, &connection->endpoint);
  if (!parsed.ok()) {
    return base::Status::Error("the API address: " +
                               ParseFailureMessage(options_.endpoint, parsed));
  }
  const ParsedUrl& endpoint = connection->endpoint;
  bool allowed =
      !endpoint.host.empty() &&
      (endpoint.scheme == "https" ||
       (endpoint.scheme == "http" && IsLoopbackAddress(endpoint.host)));
  if (!allowed) {
    return base::Status::Error(
        "the API address " +
        base::QuoteForMessage(RedactCredentials(options_.endpoint)) +
        " is not https, nor http to a loopback address");
  }
  // The token is the only credential sent: user info in the address is not.
  connection->endpoint.has_user_info = false;
  // Every post goes the same way.
  if (base::Status chosen =
          ChooseProxy(connection->endpoint, options_.env, &connection->proxy);
      !chosen.ok()) {
    return base::Status::Error("the API address: " + chosen.message());
  }

  if (base::Status started = connection->pool.Start(); !started.ok()) {
    return started;
  }
  std::vector<std::string> lines = {
      "Accept:", "Expect:", "Content-Type: application/json"};
  if (!options_.token.empty()) {
    lines.push_back("Authorization: bearer " + options_.token);
  }
  if (base::Status added =
          connection->pool.AddHeaders(lines, &connection->headers);
      !added.ok()) {
    return added;
  }
  connection_ = std::move(connection);
  for (const auto& [job, pending] : pending_) {
    Submit(job, Clock::duration::zero());  // posted before the start
  }
  return base::Status::Ok();
}

void GraphQlClient::Post(uint64_t id, std::string body) {
  auto pending = std::make_unique<Pending>();
  pending->id = id;
  pending->body = std::move(body);
  uint64_t job = next_job_++;
  pending_[job] = std::move(pending);
  Submit(job, Clock::duration::zero());
}

void GraphQlClient::Submit(uint64_t job, Clock::duration delay) {
  if (!connection_) return;
  TransferRequest request;
  request.job = job;
  request.url = connection_->endpoint;
  request.proxy = connection_->proxy;
  request.headers = connection_->headers;
  request.post = &pending_[job]->body;
  if (delay > Clock::duration::zero()) {
    connection_->pool.SubmitAfter(delay, std::move(request));
  } else {
    connection_->pool.Submit(std::move(request));
  }
}

std::vector<uint64_t> GraphQlClient::Withdraw() {
  std::vector<uint64_t> ids;
  if (!connection_) return ids;
  for (uint64_t job : connection_->pool.Withdraw()) {
    auto found = pending_.find(job);
    if (found == pending_.end()) continue;
    ids.push_back(found->second->id);
    pending_.erase(found);
  }
  return ids;
}

bool GraphQlClient::Run(std::chrono::milliseconds wait,
                        std::vector<GraphQlAnswer>* done) {
  if (!connection_) return false;
  Clock::time_point deadline = Clock::now() + wait;
  size_t before = done->size();
  std::vector<TransferResult> ended;
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    ended.clear();
    bool ran = connection_->pool.Run(
        std::max(left, std::chrono::milliseconds::zero()), &ended);
    for (TransferResult& result : ended) Finish(&result, done);
    if (!ran) return done->size() > before;
    if (done->size() > before || Clock::now() >= deadline) return true;
  }
}

void GraphQlClient::Finish(TransferResult* ended,
                           std::vector<GraphQlAnswer>* done) {
  TransferResult& result = *ended;
  ++requests_;
  uint64_t job = result.job;
  Pending& pending = *pending_.at(job);
  ++pending.requests;
  const ResponseHead& response = result.head;
  long status = response.headers_done ? response.status : 0;
  bool read = response.headers_done && result.failure.empty();

  if (read && IsGatewayFailure(status) &&
      pending.gateway_retries < options_.retries) {
    ++pending.gateway_retries;
    Submit(job, RetryAfterWait(response).value_or(
                    Backoff(options_.backoff, pending.gateway_retries)));
    return;
  }
  bool refused = response.headers_done && RefusesToken(status, result.body);
  bool limited_status = status == 403 || status == 429;
  if (read && limited_status && !refused &&
      response.rate_limit_remaining != 0) {
    std::optional<Clock::duration> asked = RetryAfterWait(response);
    if (asked && !pending.waited_out) {
      pending.waited_out = true;
      Submit(job, *asked);
      return;
    }
  }

  GraphQlAnswer answer;
  answer.id = pending.id;
  answer.requests = pending.requests;
  answer.status = status;
  answer.rate_limit_remaining = response.rate_limit_remaining;
  answer.rate_limit_reset = response.rate_limit_reset;
  if (!response.headers_done) {
    answer.failure = result.failure;
  } else if (refused) {
    answer.token_refused = true;
    answer.failure = StatusReason(status);
  } else if (limited_status &&
             (response.rate_limit_remaining == 0 || response.has_retry_after)) {
    answer.rate_limited = true;
    answer.failure = StatusReason(status);
  } else if (status < 200 || status >= 300) {
    answer.failure = StatusReason(status);
  } else if (result.body_too_large) {
    answer.failure = "answer too large";
  } else if (!result.failure.empty()) {
    answer.failure = "reading the answer: " + result.failure;
  } else {
    answer.body = std::move(result.body);
  }
  pending_.erase(job);
  done->push_back(std::move(answer));
}

}  // namespace web

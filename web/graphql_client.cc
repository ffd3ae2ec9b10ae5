#include "web/graphql_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "base/quote.h"
#include "web/curl_request.h"
#include "web/response_head.h"
#include "web/url.h"

namespace web {
namespace {

constexpr long kMaxRetryAfterSeconds = 60;
constexpr size_t kMaxAnswerBytes = 16 * 1024 * 1024;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// GitHub answers a token it does not know with a 401, and on some roads
// with a 403, both bodies {"message": "Bad credentials", ...}. A 403 of a
// spent quota or of a missing scope says something else.
bool RefusesToken(long status, std::string_view body) {
  return status == 401 || (status == 403 && body.find("\"Bad credentials\"") !=
                                                std::string_view::npos);
}

}  // namespace

bool IsGatewayFailure(long status) {
  return status == 502 || status == 503 || status == 504;
}

struct GraphQlClient::Pending {
  uint64_t id = 0;
  std::string body;
  int requests = 0;
  int gateway_retries = 0;
  bool waited_out = false;  // a 403 or 429 was waited out once
};

struct GraphQlClient::Transfer {
  CURL* easy = nullptr;
  std::unique_ptr<Pending> pending;  // set while in flight
  ResponseHead response;
  TlsHandshakeWatch watch;
  char error[CURL_ERROR_SIZE] = {};
  std::string body;
  bool too_large = false;
};

struct GraphQlClient::Curl {
  ~Curl() {
    for (Transfer& transfer : transfers) {
      if (transfer.pending) curl_multi_remove_handle(multi, transfer.easy);
      curl_easy_cleanup(transfer.easy);
    }
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(request_headers);
  }

  ParsedUrl endpoint;
  ProxyChoice proxy;
  CurlHeaderLists headers;
  curl_slist* request_headers = nullptr;
  CURLM* multi = nullptr;
  std::deque<Transfer> transfers;
  std::vector<Transfer*> idle;
};

namespace {

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<ResponseHead*>(user);
  size_t length = size * count;
  try {
    ReadHeaderLine(std::string_view(data, length), response);
  } catch (...) {
    return 0;  // out of memory: libcurl aborts the transfer
  }
  return length;
}

// Only the final answer's body is kept (libcurl hands over no 1xx body).
template <typename Transfer>
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (transfer->body.size() + length > kMaxAnswerBytes) {
    transfer->too_large = true;
    return 0;
  }
  try {
    transfer->body.append(data, length);
  } catch (...) {
    transfer->too_large = true;
    return 0;
  }
  return length;
}

}  // namespace

GraphQlClient::GraphQlClient(GraphQlOptions options)
    : options_(std::move(options)) {
  options_.in_flight = std::max(1, options_.in_flight);
  options_.retries = std::max(0, options_.retries);
}

GraphQlClient::~GraphQlClient() = default;

base::Status GraphQlClient::Start() {
  auto curl = std::make_unique<Curl>();
  base::Status parsed = ParseUrl(options_.endpoint, &curl->endpoint);
  if (!parsed.ok()) {
    return base::Status::Error("the API address: " +
                               ParseFailureMessage(options_.endpoint, parsed));
  }
  const ParsedUrl& endpoint = curl->endpoint;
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
  curl->endpoint.has_user_info = false;
  curl->endpoint.user_name.clear();
  curl->endpoint.password.clear();
  // Every post goes the same way.
  if (base::Status chosen =
          ChooseProxy(curl->endpoint, options_.env, &curl->proxy);
      !chosen.ok()) {
    return base::Status::Error("the API address: " + chosen.message());
  }

  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK || !curl->headers.ok()) {
    return base::Status::Error(kCannotStartClient);
  }
  std::vector<std::string> lines = {
      "Accept:", "Expect:", "Content-Type: application/json"};
  if (!options_.token.empty()) {
    lines.push_back("Authorization: bearer " + options_.token);
  }
  for (const std::string& line : lines) {
    curl_slist* appended =
        curl_slist_append(curl->request_headers, line.c_str());
    if (appended == nullptr) {
      return base::Status::Error(kCannotStartClient);
    }
    curl->request_headers = appended;
  }

  curl->multi = curl_multi_init();
  if (curl->multi == nullptr) {
    return base::Status::Error(kCannotStartClient);
  }
  curl_multi_setopt(curl->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl->transfers.resize(static_cast<size_t>(options_.in_flight));
  for (Transfer& transfer : curl->transfers) {
    transfer.easy = curl_easy_init();
    if (transfer.easy == nullptr) {
      return base::Status::Error(kCannotStartClient);
    }
    SetUpCurlHandle(transfer.easy, curl->headers);
    curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, curl->request_headers);
    // The answer is read whole here, so libcurl may decode it.
    curl_easy_setopt(transfer.easy, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    curl_easy_setopt(transfer.easy, CURLOPT_POST, 1L);
    curl_easy_setopt(
        transfer.easy, CURLOPT_TIMEOUT_MS,
        std::max(1L, static_cast<long>(options_.timeout_seconds * 1000)));
    curl_easy_setopt(transfer.easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(transfer.easy, CURLOPT_HEADERDATA, &transfer.response);
    curl_easy_setopt(transfer.easy, CURLOPT_WRITEFUNCTION, OnBody<Transfer>);
    curl_easy_setopt(transfer.easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(transfer.easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl->idle.push_back(&transfer);
  }
  curl_ = std::move(curl);
  return base::Status::Ok();
}

void GraphQlClient::Post(uint64_t id, std::string body) {
  auto pending = std::make_unique<Pending>();
  pending->id = id;
  pending->body = std::move(body);
  queue_.push_back(std::move(pending));
}

std::vector<uint64_t> GraphQlClient::Withdraw() {
  std::vector<uint64_t> ids;
  for (const auto& pending : queue_) ids.push_back(pending->id);
  for (const auto& [when, pending] : retries_) ids.push_back(pending->id);
  queue_.clear();
  retries_.clear();
  return ids;
}

void GraphQlClient::Launch() {
  while (!curl_->idle.empty() && !queue_.empty()) {
    Transfer* transfer = curl_->idle.back();
    curl_->idle.pop_back();
    transfer->pending = std::move(queue_.front());
    queue_.pop_front();
    ++transfer->pending->requests;
    ++requests_;
    transfer->response = ResponseHead();
    transfer->watch = TlsHandshakeWatch();
    transfer->error[0] = '\0';
    transfer->body.clear();
    transfer->too_large = false;

    SetUpCurlRequest(transfer->easy, curl_->endpoint, curl_->proxy, "");
    const std::string& body = transfer->pending->body;
    curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
    bool https = curl_->endpoint.scheme == "https";
    curl_easy_setopt(transfer->easy, CURLOPT_PIPEWAIT, https ? 1L : 0L);
    if (https) {
      WatchTlsHandshake(transfer->easy, &transfer->watch);
    } else {
      curl_easy_setopt(transfer->easy, CURLOPT_VERBOSE, 0L);
      curl_easy_setopt(transfer->easy, CURLOPT_NOPROGRESS, 1L);
    }
    curl_multi_add_handle(curl_->multi, transfer->easy);
  }
}

bool GraphQlClient::Run(std::chrono::milliseconds wait,
                        std::vector<GraphQlAnswer>* done) {
  if (!curl_) return false;
  Clock::time_point deadline = Clock::now() + wait;
  size_t before = done->size();
  for (;;) {
    Clock::time_point now = Clock::now();
    while (!retries_.empty() && retries_.begin()->first <= now) {
      queue_.push_back(std::move(retries_.begin()->second));
      retries_.erase(retries_.begin());
    }
    Launch();
    bool in_flight = curl_->idle.size() < curl_->transfers.size();
    if (!in_flight && queue_.empty() && retries_.empty()) {
      return done->size() > before;
    }
    int running = 0;
    curl_multi_perform(curl_->multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(curl_->multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      Finish(transfer, message->data.result, done);
    }
    now = Clock::now();
    if (done->size() > before || now >= deadline) return true;
    if (!curl_->idle.empty() && !queue_.empty()) continue;
    auto until = std::min(deadline, now + kPollInterval);
    if (!retries_.empty()) until = std::min(until, retries_.begin()->first);
    auto timeout = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    curl_multi_poll(curl_->multi, nullptr, 0,
                    static_cast<int>(std::max<long>(0, timeout.count())),
                    nullptr);
  }
}

void GraphQlClient::Finish(Transfer* transfer, int code,
                           std::vector<GraphQlAnswer>* done) {
  curl_multi_remove_handle(curl_->multi, transfer->easy);
  std::unique_ptr<Pending> pending = std::move(transfer->pending);
  curl_->idle.push_back(transfer);
  const ResponseHead& response = transfer->response;
  long status = response.headers_done ? response.status : 0;

  auto retry_after = [&]() -> std::optional<long> {
    if (!response.has_retry_after) return std::nullopt;
    return RetryDelay(response.retry_after, std::time(nullptr));
  };
  auto again = [&](Clock::duration delay) {
    retries_.emplace(Clock::now() + delay, std::move(pending));
  };
  if (code == CURLE_OK && IsGatewayFailure(status) &&
      pending->gateway_retries < options_.retries) {
    std::optional<long> asked = retry_after();
    ++pending->gateway_retries;
    if (asked && *asked <= kMaxRetryAfterSeconds) {
      again(std::chrono::seconds(*asked));
    } else {
      again(options_.backoff * (1 << (pending->gateway_retries - 1)));
    }
    return;
  }
  bool refused = response.headers_done && RefusesToken(status, transfer->body);
  bool limited_status = status == 403 || status == 429;
  if (code == CURLE_OK && limited_status && !refused &&
      response.rate_limit_remaining != 0) {
    std::optional<long> asked = retry_after();
    if (asked && *asked <= kMaxRetryAfterSeconds && !pending->waited_out) {
      pending->waited_out = true;
      again(std::chrono::seconds(*asked));
      return;
    }
  }

  GraphQlAnswer answer;
  answer.id = pending->id;
  answer.requests = pending->requests;
  answer.status = status;
  answer.rate_limit_remaining = response.rate_limit_remaining;
  answer.rate_limit_reset = response.rate_limit_reset;
  if (!response.headers_done) {
    answer.failure = ScrubCredentials(
        ScrubCredentials(
            CurlFailureReason(transfer->easy, static_cast<CURLcode>(code),
                              transfer->error, transfer->watch,
                              options_.timeout_seconds, response.status != 0),
            options_.endpoint),
        curl_->proxy.proxy);
  } else if (refused) {
    answer.token_refused = true;
    answer.failure = StatusReason(status);
  } else if (limited_status &&
             (response.rate_limit_remaining == 0 || response.has_retry_after)) {
    answer.rate_limited = true;
    answer.failure = StatusReason(status);
  } else if (status < 200 || status >= 300) {
    answer.failure = StatusReason(status);
  } else if (transfer->too_large) {
    answer.failure = "answer too large";
  } else if (code != CURLE_OK) {
    answer.failure =
        "reading the answer: " +
        ScrubCredentials(
            CurlFailureReason(transfer->easy, static_cast<CURLcode>(code),
                              transfer->error, transfer->watch,
                              options_.timeout_seconds, true),
            options_.endpoint);
  } else {
    answer.body = std::move(transfer->body);
  }
  transfer->body = std::string();
  done->push_back(std::move(answer));
}

}  // namespace web

#include "web/http_fetcher.h"

#include <curl/curl.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "web/curl_request.h"
#include "web/gzip_decoder.h"
#include "web/response_head.h"
#include "web/url.h"

namespace web {
namespace {

using base::Status;

constexpr int kMaxRequests = 10;
// The most of a body that is read, counted after decoding: a small gzip
// body can decode to gigabytes, and a server can send without end.
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

// What one request has seen so far; the callbacks fill it in.
struct Exchange {
  ResponseHead head;
  bool stopped_at_redirect = false;
  TlsHandshakeWatch handshake;
  const char* abort_reason = nullptr;  // static text: set in callbacks
  // A gzip body is decoded here rather than by libcurl, which takes a
  // stream that stops short for a whole one.
  std::optional<GzipDecoder> gunzip;
  std::string body;
};

// libcurl calls back from C: whatever a callback does must not throw out of
// it, so each one runs its work here and answers `failed` for a throw (an
// allocation that fails), which makes libcurl abort the transfer.
template <typename Work>
size_t Guarded(Exchange* exchange, size_t failed, Work work) {
  try {
    return work();
  } catch (...) {
    exchange->abort_reason = "out of memory";
    return failed;
  }
}

size_t HandleHeader(Exchange* exchange, char* data, size_t length) {
  const ResponseHead& head = exchange->head;
  if (ReadHeaderLine(std::string_view(data, length), &exchange->head) &&
      IsRedirect(head.status) && (head.has_location || head.status <= 303)) {
    // A redirect's body is of no use; stopping here closes it.
    exchange->stopped_at_redirect = true;
    return 0;
  }
  return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Exchange* exchange = static_cast<Exchange*>(user);
  size_t length = size * count;
  return Guarded(exchange, 0,
                 [&] { return HandleHeader(exchange, data, length); });
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Exchange* exchange = static_cast<Exchange*>(user);
  size_t length = size * count;
  // Any count other than `length` fails the transfer.
  if (exchange->head.gzip) {
    return Guarded(exchange, 0, [&]() -> size_t {
      if (!exchange->gunzip) exchange->gunzip.emplace(kMaxBodyBytes);
      GzipDecoder::Result result = exchange->gunzip->Feed(
          std::string_view(data, length), &exchange->body);
      return result == GzipDecoder::Result::kOk ? length : 0;
    });
  }
  if (length > kMaxBodyBytes - exchange->body.size()) return 0;
  return Guarded(exchange, 0, [&] {
    exchange->body.append(data, length);
    return length;
  });
}

class HttpFetcher : public PageFetcher {
 public:
  explicit HttpFetcher(EnvGetter env) : env_(std::move(env)) {
    if (!headers_.ok()) return;
    curl_ = curl_easy_init();
    if (curl_ == nullptr) return;
    SetUpCurlHandle(curl_, headers_);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, OnBody);
  }

  ~HttpFetcher() override {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }

  HttpFetcher(const HttpFetcher&) = delete;
  HttpFetcher& operator=(const HttpFetcher&) = delete;

  Status Fetch(const ParsedUrl& requested, FetchedPage* page) override {
    *page = FetchedPage();
    ParsedUrl url = requested;
    std::string referer;
    for (int made = 0;;) {
      if (Status target = CheckRequestTarget(url, "no Host in request URL");
          !target.ok()) {
        return RequestFailed(url, target.message());
      }
      ProxyChoice proxy;
      if (Status chosen = ChooseProxy(url, env_, &proxy); !chosen.ok()) {
        return RequestFailed(url, chosen.message());
      }
      if (curl_ == nullptr) {
        return RequestFailed(url, kCannotStartClient);
      }

      ++made;
      Exchange exchange;
      CURLcode code = Perform(url, proxy, referer, &exchange);

      if (exchange.stopped_at_redirect) {
        const ResponseHead& head = exchange.head;
        if (!head.has_location) {
          return RequestFailed(url, std::to_string(head.status) +
                                        " response missing Location header");
        }
        ParsedUrl location;
        Status location_parsed = ParseUrl(head.location, &location);
        if (!location_parsed.ok()) {
          return RequestFailed(
              url, "failed to parse Location header " +
                       base::QuoteForMessage(RedactCredentials(head.location)) +
                       ": " +
                       ParseFailureMessage(head.location, location_parsed));
        }
        ParsedUrl next = ResolveUrl(url, location);
        if (made == kMaxRequests) {
          return RequestFailed(next, "stopped after 10 redirects");
        }
        referer = next.scheme == "http" && url.scheme == "https"
                      ? std::string()
                      : std::string(WithoutFragment(url.link));
        url = std::move(next);
        continue;
      }
      if (code != CURLE_OK) {
        if (!exchange.head.headers_done) {
          // libcurl may quote the proxy value it was given.
          return RequestFailed(
              url,
              ScrubCredentials(ScrubCredentials(Reason(code, exchange), url),
                               proxy.proxy));
        }
        return BodyFailed(url);
      }
      if (exchange.gunzip && !exchange.gunzip->Finished()) {
        return BodyFailed(url);
      }
      page->status = exchange.head.status;
      page->status_text = StatusReason(exchange.head.status);
      page->body = std::move(exchange.body);
      return Status::Ok();
    }
  }

 private:
  CURLcode Perform(const ParsedUrl& url, const ProxyChoice& proxy,
                   const std::string& referer, Exchange* exchange) {
    SetUpCurlRequest(curl_, url, proxy, referer);
    WatchTlsHandshake(curl_, &exchange->handshake);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, exchange);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, exchange);
    error_[0] = '\0';
    return curl_easy_perform(curl_);
  }

  std::string Reason(CURLcode code, const Exchange& exchange) const {
    if (exchange.abort_reason != nullptr) return exchange.abort_reason;
    if (exchange.handshake.expired) return "TLS handshake timeout";
    std::string_view text(error_);
    text = base::TrimAscii(text, " \t\r\n");
    if (text.empty()) text = curl_easy_strerror(code);
    return std::string(text);
  }

  static Status RequestFailed(const ParsedUrl& url, const std::string& reason) {
    return Status::Error(
        "Get " + base::QuoteForMessage(url.shown) + ": " + reason,
        FetchFailure::kRequest);
  }

  static Status BodyFailed(const ParsedUrl& url) {
    return Status::Error(
        "Get " + base::QuoteForMessage(url.shown) + ": failed to read the body",
        FetchFailure::kBody);
  }

  EnvGetter env_;
  CURL* curl_ = nullptr;
  CurlHeaderLists headers_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

std::unique_ptr<PageFetcher> MakeHttpFetcher(EnvGetter env) {
  return std::make_unique<HttpFetcher>(std::move(env));
}

std::unique_ptr<PageFetcher> MakeHttpFetcher() {
  return MakeHttpFetcher(ProcessEnvironment());
}

}  // namespace web

#include "web/http_fetcher.h"

#include <curl/curl.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/ascii.h"
#include "catalog/quote.h"
#include "web/curl_request.h"
#include "web/gzip_decoder.h"
#include "web/url.h"

namespace web {
namespace {

using catalog::Status;

constexpr int kMaxRequests = 10;
// The most of a body that is read, counted after decoding: a small gzip
// body can decode to gigabytes, and a server can send without end.
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

// A header field's value, or the libcurl error text, without the blanks
// and line ends around it.
std::string_view TrimField(std::string_view text) {
  return catalog::TrimAscii(text, " \t\r\n");
}

using catalog::EqualsLowerAscii;

// What one request has seen so far; the callbacks fill it in.
struct Exchange {
  long status = 0;
  bool headers_done = false;  // of the final (non-1xx) response
  bool has_location = false;
  std::string location;
  bool stopped_at_redirect = false;
  TlsHandshakeWatch handshake;
  const char* abort_reason = nullptr;  // static text: set in callbacks
  // A gzip body is decoded here rather than by libcurl, which takes a
  // stream that stops short for a whole one.
  bool gzip = false;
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
  std::string_view line(data, length);
  if (exchange->headers_done) return length;  // trailers
  if (line.starts_with("HTTP/")) {
    size_t blank = line.find(' ');
    exchange->status = 0;
    if (blank != std::string_view::npos) {
      for (size_t i = blank + 1;
           i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        exchange->status = exchange->status * 10 + (line[i] - '0');
      }
    }
    exchange->has_location = false;
    exchange->location.clear();
    exchange->gzip = false;
    return length;
  }
  if (TrimField(line).empty()) {
    if (exchange->status >= 100 && exchange->status < 200) return length;
    exchange->headers_done = true;
    if (IsRedirect(exchange->status) &&
        (exchange->has_location || exchange->status <= 303)) {
      // A redirect's body is of no use; stopping here closes it.
      exchange->stopped_at_redirect = true;
      return 0;
    }
    return length;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos &&
      EqualsLowerAscii(line.substr(0, colon), "content-encoding")) {
    std::string_view value = TrimField(line.substr(colon + 1));
    exchange->gzip =
        EqualsLowerAscii(value, "gzip") || EqualsLowerAscii(value, "x-gzip");
  }
  if (colon != std::string_view::npos && !exchange->has_location &&
      EqualsLowerAscii(line.substr(0, colon), "location")) {
    std::string_view value = TrimField(line.substr(colon + 1));
    if (!value.empty()) {
      exchange->location = std::string(value);
      exchange->has_location = true;
    }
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
  if (exchange->gzip) {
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

  Status Fetch(const ParsedUrl& requested, std::string* body) override {
    body->clear();
    ParsedUrl url = requested;
    std::string referer;
    for (int made = 0;;) {
      if (url.scheme != "http" && url.scheme != "https") {
        return RequestFailed(url, "unsupported protocol scheme " +
                                      catalog::QuoteForMessage(url.scheme));
      }
      if (url.host.empty()) return RequestFailed(url, "no Host in request URL");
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
        if (!exchange.has_location) {
          return RequestFailed(url, std::to_string(exchange.status) +
                                        " response missing Location header");
        }
        ParsedUrl location;
        Status location_parsed = ParseUrl(exchange.location, &location);
        if (!location_parsed.ok()) {
          return RequestFailed(
              url, "failed to parse Location header " +
                       catalog::QuoteForMessage(
                           RedactCredentials(exchange.location)) +
                       ": " +
                       ParseFailureMessage(exchange.location, location_parsed));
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
        if (!exchange.headers_done) {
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
      *body = std::move(exchange.body);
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
    text = TrimField(text);
    if (text.empty()) text = curl_easy_strerror(code);
    return std::string(text);
  }

  static Status RequestFailed(const ParsedUrl& url, const std::string& reason) {
    return Status::Error(
        "Get " + catalog::QuoteForMessage(url.shown) + ": " + reason,
        FetchFailure::kRequest);
  }

  static Status BodyFailed(const ParsedUrl& url) {
    return Status::Error("Get " + catalog::QuoteForMessage(url.shown) +
                             ": failed to read the body",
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

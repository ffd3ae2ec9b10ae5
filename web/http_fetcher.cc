#include "web/http_fetcher.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/quote.h"
#include "web/curl_request.h"
#include "web/response_head.h"
#include "web/transfer_pool.h"
#include "web/url.h"

namespace web {
namespace {

using base::Status;

constexpr int kMaxRequests = 10;

TransferPoolOptions PageOptions() {
  TransferPoolOptions options;
  options.body = BodyUse::kPage;
  options.words = FailureWords::kLibcurl;
  return options;
}

class HttpFetcher : public PageFetcher {
 public:
  explicit HttpFetcher(EnvGetter env)
      : env_(std::move(env)), pool_(PageOptions()), started_(pool_.Start()) {}

  Status Fetch(const ParsedUrl& requested, FetchedPage* page) override {
    *page = FetchedPage();
    ParsedUrl url = requested;
    std::string referer;
    for (int made = 0;;) {
      if (Status target = CheckRequestTarget(url, "no Host in request URL");
          !target.ok()) {
        return RequestFailed(url, target.message());
      }
      TransferRequest request;
      if (Status chosen = ChooseProxy(url, env_, &request.proxy);
          !chosen.ok()) {
        return RequestFailed(url, chosen.message());
      }
      if (!started_.ok()) return RequestFailed(url, kCannotStartClient);

      ++made;
      request.url = url;
      request.referer = referer;
      TransferResult result = Perform(std::move(request));

      if (result.redirect) {
        const ResponseHead& head = result.head;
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
      if (!result.outcome.ok()) {
        if (!result.head.headers_done)
          return RequestFailed(url, result.outcome.message());
        return BodyFailed(url);
      }
      page->status = result.head.status;
      page->status_text = StatusReason(result.head.status);
      page->body = std::move(result.body);
      return Status::Ok();
    }
  }

 private:
  // The one request, run to its end.
  TransferResult Perform(TransferRequest request) {
    std::vector<TransferResult> ended;
    pool_.Submit(std::move(request));
    while (ended.empty() && pool_.Run(std::chrono::hours(1), &ended)) {
    }
    return ended.empty() ? TransferResult() : std::move(ended.front());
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
  TransferPool pool_;
  Status started_;
};

}  // namespace

std::unique_ptr<PageFetcher> MakeHttpFetcher(EnvGetter env) {
  return std::make_unique<HttpFetcher>(std::move(env));
}

std::unique_ptr<PageFetcher> MakeHttpFetcher() {
  return MakeHttpFetcher(ProcessEnvironment());
}

}  // namespace web

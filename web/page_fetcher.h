#ifndef WEB_PAGE_FETCHER_H_
#define WEB_PAGE_FETCHER_H_

#include <memory>
#include <string>

namespace web {

struct FetchResult {
  enum class Outcome {
    kOk,             // the final response's body, whatever its status
    kRequestFailed,  // before the final response's headers were complete
    kBodyFailed,     // while reading the body: broken, truncated, bad gzip,
                     // or longer than the fetcher reads
  };
  Outcome outcome = Outcome::kOk;
  // For kRequestFailed the whole message: Get "<url>": <reason>.
  std::string error;
  std::string body;
};

// The one GET of a repository page, redirects followed. An interface so that
// the dialogue and the description rules are tested without a network.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  virtual FetchResult Fetch(const std::string& url) = 0;
};

// The real fetcher over HTTP(S), honouring the proxy variables of the
// environment. Its connection (the response body) is closed when it is
// destroyed, which the dialogue does as the last step of the run.
std::unique_ptr<PageFetcher> MakeHttpFetcher();

}  // namespace web

#endif  // WEB_PAGE_FETCHER_H_

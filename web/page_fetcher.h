#ifndef WEB_PAGE_FETCHER_H_
#define WEB_PAGE_FETCHER_H_

#include <memory>
#include <string>

#include "base/status.h"
#include "web/url.h"

namespace web {

// The code of a failed fetch's status: where the fetch failed.
enum class FetchFailure {
  kRequest,  // before the final response's headers were complete
  kBody,     // while reading the body: broken, truncated, bad gzip, or
             // longer than the fetcher reads
};

// The final response of a page fetch.
struct FetchedPage {
  long status = 0;  // its status code
  // The status as messages show it: "404 Not Found", or "HTTP 599" for a
  // status without a common text.
  std::string status_text;
  std::string body;
};

// The one GET of a repository page, redirects followed. An interface so that
// the dialogue and the description rules are tested without a network.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // Sets `*page` to the final response, whatever its status. Fails with
  // code FetchFailure::kRequest and the message `Get "<url>": <reason>`, or
  // with code FetchFailure::kBody.
  virtual base::Status Fetch(const ParsedUrl& url, FetchedPage* page) = 0;
};

// The real fetcher over HTTP(S), honouring the proxy variables of the
// environment. Its connection (the response body) is closed when it is
// destroyed, which the dialogue does as the last step of the run.
std::unique_ptr<PageFetcher> MakeHttpFetcher();

}  // namespace web

#endif  // WEB_PAGE_FETCHER_H_

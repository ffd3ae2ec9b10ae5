#ifndef WEB_PAGE_FETCHER_H_
#define WEB_PAGE_FETCHER_H_

#include <memory>
#include <string>

#include "catalog/status.h"
#include "web/url.h"

namespace web {

// The codes of a failed fetch's status: what a caller may tell apart.
inline constexpr int kFetchRequestFailed = 1;  // before the final response's
                                               // headers were complete
inline constexpr int kFetchBodyFailed = 2;     // while reading the body:
                                               // broken, truncated, bad gzip,
                                               // or longer than the fetcher
                                               // reads

// The one GET of a repository page, redirects followed. An interface so that
// the dialogue and the description rules are tested without a network.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // Sets `*body` to the final response's body, whatever its status. Fails
  // with code kFetchRequestFailed and the message `Get "<url>": <reason>`,
  // or with code kFetchBodyFailed.
  virtual catalog::Status Fetch(const ParsedUrl& url, std::string* body) = 0;
};

// The real fetcher over HTTP(S), honouring the proxy variables of the
// environment. Its connection (the response body) is closed when it is
// destroyed, which the dialogue does as the last step of the run.
std::unique_ptr<PageFetcher> MakeHttpFetcher();

}  // namespace web

#endif  // WEB_PAGE_FETCHER_H_

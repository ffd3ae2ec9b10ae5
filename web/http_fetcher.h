#ifndef WEB_HTTP_FETCHER_H_
#define WEB_HTTP_FETCHER_H_

#include <memory>

#include "web/page_fetcher.h"
#include "web/proxy.h"

namespace web {

// The real fetcher (libcurl) with the proxy variables taken from `env`
// instead of the process environment. Fetch makes one GET of the parsed URL
// and follows 301, 302, 303, 307 and 308 with "Location" parsed once and
// resolved against the request's URL, at most ten requests in all. It sends
// Host, User-Agent "libcurl/<version>", "Accept-Encoding: gzip" (a body
// whose Content-Encoding is gzip or x-gzip is decoded; any other is kept as
// it came), Basic authorization on a request whose URL carries user info,
// and on followed requests a Referer (the previous URL without user info,
// none from https to http); no cookies. The connection is limited to 30 s and
// the TLS handshake to 10 s; nothing else is. A failure before the final
// response's headers are complete gives FetchFailure::kRequest with
// `Get "<url>": <reason>` (the last request's URL with its credentials as
// "***", or the refused Location at the redirect limit); a failure while
// reading the body gives FetchFailure::kBody with `Get "<url>": failed to
// read the body`, and so do a body longer than 16 MiB after decoding, whose
// reading stops there, and a gzip body that is corrupt or ends before the
// end of its last member (members that follow one another are one body).
// Running out of memory fails the request the same way, with the reason "out of
// memory" before the body.
std::unique_ptr<PageFetcher> MakeHttpFetcher(EnvGetter env);

}  // namespace web

#endif  // WEB_HTTP_FETCHER_H_

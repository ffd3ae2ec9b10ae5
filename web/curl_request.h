#ifndef WEB_CURL_REQUEST_H_
#define WEB_CURL_REQUEST_H_

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "web/proxy.h"
#include "web/url.h"

namespace web {

// The reason given when libcurl cannot make a handle (out of memory), by the
// page fetch and the link check alike.
inline constexpr char kCannotStartClient[] = "cannot start the HTTP client";

// The header lists that a configured handle points at: libcurl keeps the
// pointers, not copies. One set serves any number of handles and must
// outlive them all.
class CurlHeaderLists {
 public:
  CurlHeaderLists();
  ~CurlHeaderLists();
  CurlHeaderLists(const CurlHeaderLists&) = delete;
  CurlHeaderLists& operator=(const CurlHeaderLists&) = delete;

  // False when a list could not be made (out of memory).
  bool ok() const { return request_ != nullptr && proxy_ != nullptr; }
  curl_slist* request() const { return request_; }
  curl_slist* proxy() const { return proxy_; }

 private:
  curl_slist* request_ = nullptr;
  curl_slist* proxy_ = nullptr;
};

// Sets on the easy handle `curl` what every request of these tools shares:
// http and https only, redirects left to the caller, HTTP/2 over TLS when
// the server offers it, the path sent as given, the peer's certificate and
// host name verified, "Accept-Encoding: gzip" sent but the body handed over
// undecoded, no Accept and no Proxy-Connection header, User-Agent
// "libcurl/<version>", no proxy taken from the environment by libcurl (the
// caller chooses it), the proxy's CONNECT headers kept from the header
// callback, the connection phase limited to 30 s, and no signals. Callbacks
// and their data are the caller's.
void SetUpCurlHandle(CURL* curl, const CurlHeaderLists& headers);

// Points `curl` at one GET of `url` (scheme http or https, a host) going
// out as `proxy` says: the target is scheme, host, path ("/" when empty)
// and query, percent-encoded where a request may not hold a byte as typed,
// without user info or fragment; user info becomes Basic authorization;
// `referer` is sent when not empty. libcurl copies every value.
void SetUpCurlRequest(CURL* curl, const ParsedUrl& url,
                      const ProxyChoice& proxy, const std::string& referer);

// The TLS handshake's own limit of 10 s (libcurl only limits the whole
// connection phase). WatchTlsHandshake installs the prerequest, debug and
// progress callbacks of `curl` with `watch` as their data; the transfer is
// aborted once the handshake runs past the limit, and `expired` tells that
// this was the reason. A fresh watch is needed for each transfer.
struct TlsHandshakeWatch {
  bool request_ready = false;  // connected, TLS done, request about to go
  std::optional<std::chrono::steady_clock::time_point> started;
  bool expired = false;
};
void WatchTlsHandshake(CURL* curl, TlsHandshakeWatch* watch);

// Why the transfer of `curl` ended with `code` before an answer came, as the
// tools word it: "TLS handshake timeout" when `watch` expired, "timed out
// after <timeout_seconds> s", "header too large" for libcurl's "Out of
// memory" once `status_seen` (a status line came), "could not resolve host",
// "could not resolve proxy", "connection refused", "could not connect[:
// <reason>]", "connection closed without a response", "TLS certificate not
// trusted", else libcurl's text (`error_buffer` when it holds one), after "TLS
// handshake: " for a failed handshake. The text may quote the request's
// URL: the caller scrubs its credentials.
std::string CurlFailureReason(CURL* curl, CURLcode code,
                              const char* error_buffer,
                              const TlsHandshakeWatch& watch,
                              double timeout_seconds, bool status_seen);

}  // namespace web

#endif  // WEB_CURL_REQUEST_H_

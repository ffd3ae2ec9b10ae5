#include "web/curl_request.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ascii.h"
#include "base/str_cat.h"

namespace web {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr auto kTlsHandshakeLimit = std::chrono::seconds(10);

int OnPrerequest(void* user, char*, char*, int, int) {
  static_cast<TlsHandshakeWatch*>(user)->request_ready = true;
  return CURL_PREREQFUNC_OK;
}

// The first TLS record sent marks the start of the handshake (libcurl
// reports the connect time only once the whole connection, TLS included,
// is up).
int OnDebug(CURL*, curl_infotype type, char*, size_t, void* user) {
  TlsHandshakeWatch* watch = static_cast<TlsHandshakeWatch*>(user);
  if (type == CURLINFO_SSL_DATA_OUT && !watch->started) {
    watch->started = std::chrono::steady_clock::now();
  }
  return 0;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TlsHandshakeWatch* watch = static_cast<TlsHandshakeWatch*>(user);
  if (watch->request_ready || !watch->started) return 0;
  if (std::chrono::steady_clock::now() - *watch->started > kTlsHandshakeLimit) {
    watch->expired = true;
    return 1;
  }
  return 0;
}

}  // namespace

CurlHeaderLists::CurlHeaderLists() {
  // An empty value takes the header away.
  request_ = curl_slist_append(nullptr, "Accept:");
  proxy_ = curl_slist_append(nullptr, "Proxy-Connection:");
}

CurlHeaderLists::~CurlHeaderLists() {
  curl_slist_free_all(request_);
  curl_slist_free_all(proxy_);
}

void SetUpCurlHandle(CURL* curl, const CurlHeaderLists& headers) {
  std::string user_agent =
      std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                   static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.request());
  curl_easy_setopt(curl, CURLOPT_PROXYHEADER, headers.proxy());
  curl_easy_setopt(curl, CURLOPT_HEADEROPT,
                   static_cast<long>(CURLHEADER_SEPARATE));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

void SetUpCurlRequest(CURL* curl, const ParsedUrl& url,
                      const ProxyChoice& proxy, const std::string& referer) {
  // The user info goes separately, and the fragment is never sent.
  std::string target =
      url.scheme + "://" + url.host +
      EncodeForRequest(url.raw_path.empty() ? "/" : url.raw_path, false);
  if (url.has_query)
    target += base::StrCat({"?", EncodeForRequest(url.query, true)});
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY,
                   proxy.direct ? "" : proxy.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_REFERER,
                   referer.empty() ? nullptr : referer.c_str());
  if (url.has_user_info) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, url.user_name.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, url.password.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
  }
}

void WatchTlsHandshake(CURL* curl, TlsHandshakeWatch* watch) {
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnPrerequest);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, watch);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, watch);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Verbose only feeds OnDebug; nothing is printed.
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, watch);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
}

std::string CurlFailureReason(CURL* curl, CURLcode code,
                              const char* error_buffer,
                              const TlsHandshakeWatch& watch,
                              double timeout_seconds, bool status_seen) {
  if (watch.expired) return "TLS handshake timeout";
  switch (code) {
    // libcurl says "Out of memory" for a header line past its limit, which
    // is what it is once a status line came.
    case CURLE_OUT_OF_MEMORY:
      if (status_seen) return "header too large";
      break;
    case CURLE_OPERATION_TIMEDOUT: {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds);
      return std::string("timed out after ") + seconds + " s";
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      return "could not resolve host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "could not resolve proxy";
    case CURLE_COULDNT_CONNECT: {
      long os_error = 0;
      curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
      if (os_error == ECONNREFUSED) return "connection refused";
      if (os_error != 0) {
        return "could not connect: " +
               base::ToLowerAscii(std::strerror(static_cast<int>(os_error)));
      }
      return "could not connect";
    }
    // Before the headers, a connection lost on sending or receiving is one
    // that the server closed (libcurl has tried again on a fresh one when it
    // had reused it).
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "connection closed without a response";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "TLS certificate not trusted";
    default:
      break;
  }
  std::string reason = error_buffer != nullptr && error_buffer[0] != '\0'
                           ? error_buffer
                           : curl_easy_strerror(code);
  if (code == CURLE_SSL_CONNECT_ERROR) reason = "TLS handshake: " + reason;
  return reason;
}

}  // namespace web

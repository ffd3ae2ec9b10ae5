#ifndef WEB_PROXY_H_
#define WEB_PROXY_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "web/url.h"

namespace web {

// Returns the value of the environment variable `name`, empty when unset.
using EnvGetter = std::function<std::string(const char* name)>;

// The process environment as an EnvGetter.
EnvGetter ProcessEnvironment();

struct ProxyChoice {
  bool direct = true;
  std::string proxy;  // the proxy URL for libcurl, with a scheme; empty when
                      // direct
};

// Splits a URL's host field, "host:port" or "[v6]:port", into the host
// (without brackets) and the port, which is empty when none is given.
// Returns false for a value that is no host and port pair.
bool SplitHostPort(std::string_view text, std::string_view* host,
                   std::string_view* port);

// Chooses how a request for `url` (scheme http or https) goes out, from the
// variables that `env` gives, each read upper case first, then lower case,
// an empty value counting as unset:
//  - https takes HTTPS_PROXY, or HTTP_PROXY when that is unset; http takes
//    HTTP_PROXY;
//  - the hosts that NO_PROXY names (comma-separated entries: "*" for all,
//    host names, which match their sub-domains too, ".suffix" or
//    "*.suffix", IP addresses and CIDR ranges, each with an optional
//    ":port") and localhost and loopback addresses are reached directly;
//  - a proxy value without a scheme means http://.
// Fails, with the reason alone, when the HTTP_PROXY value would be used
// while REQUEST_METHOD is set (a CGI environment, where that variable can
// come from a request header), and when the proxy value is no URL;
// `*choice` is then direct.
// Whether `host` (a URL's host, with or without ":port", an IPv6 address in
// brackets) is a loopback address written as one: 127.0.0.0/8 or ::1. A
// name such as "localhost" is not, since a resolver may map it anywhere.
bool IsLoopbackAddress(std::string_view host);

base::Status ChooseProxy(const ParsedUrl& url, const EnvGetter& env,
                         ProxyChoice* choice);

}  // namespace web

#endif  // WEB_PROXY_H_

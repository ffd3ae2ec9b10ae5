#include "web/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/quote.h"

namespace web {
namespace {

using base::Status;
using Address = std::array<unsigned char, 16>;  // IPv4 as ::ffff:a.b.c.d

std::string GetAny(const EnvGetter& env, const char* upper, const char* lower) {
  std::string value = env(upper);
  if (value.empty()) value = env(lower);
  return value;
}

std::optional<Address> ParseAddress(std::string_view text) {
  std::string copy(text);
  Address address{};
  unsigned char v4[4];
  if (inet_pton(AF_INET, copy.c_str(), v4) == 1) {
    address[10] = address[11] = 0xFF;
    for (size_t i = 0; i < 4; ++i) address[12 + i] = v4[i];
    return address;
  }
  if (inet_pton(AF_INET6, copy.c_str(), address.data()) == 1) return address;
  return std::nullopt;
}

bool IsV4(const Address& a) {
  for (size_t i = 0; i < 10; ++i) {
    if (a[i] != 0) return false;
  }
  return a[10] == 0xFF && a[11] == 0xFF;
}

bool IsLoopback(const Address& a) {
  if (IsV4(a)) return a[12] == 127;
  for (size_t i = 0; i < 15; ++i) {
    if (a[i] != 0) return false;
  }
  return a[15] == 1;
}

bool PrefixMatches(const Address& a, const Address& b, int bits) {
  for (size_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    int mask = bits >= 8 ? 0xFF : (0xFF << (8 - bits)) & 0xFF;
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

// Whether NO_PROXY sends the request for `host` (lower case, no brackets)
// and `port` (never empty) around the proxy.
bool Bypassed(std::string_view no_proxy, const std::string& host,
              std::string_view port) {
  std::optional<Address> address = ParseAddress(host);
  while (!no_proxy.empty()) {
    size_t comma = no_proxy.find(',');
    std::string entry =
        base::ToLowerAscii(base::TrimAscii(no_proxy.substr(0, comma), " \t"));
    no_proxy = comma == std::string_view::npos ? std::string_view()
                                               : no_proxy.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;

    if (size_t slash = entry.find('/'); slash != std::string::npos) {
      std::optional<Address> network = ParseAddress(entry.substr(0, slash));
      std::string bits_text = entry.substr(slash + 1);
      if (!network || bits_text.empty() ||
          bits_text.find_first_not_of("0123456789") != std::string::npos ||
          bits_text.size() > 3) {
        continue;
      }
      int bits = std::atoi(bits_text.c_str());
      int limit = IsV4(*network) ? 32 : 128;
      if (bits > limit) continue;
      if (address && IsV4(*address) == IsV4(*network) &&
          PrefixMatches(*address, *network, bits + (limit == 32 ? 96 : 0))) {
        return true;
      }
      continue;
    }

    std::string_view entry_host;
    std::string_view entry_port;
    if (!SplitHostPort(entry, &entry_host, &entry_port) || entry_host.empty()) {
      continue;
    }
    if (!entry_port.empty() && entry_port != port) continue;
    if (std::optional<Address> entry_address = ParseAddress(entry_host)) {
      if (address && *address == *entry_address) return true;
      continue;
    }
    if (entry_host.starts_with("*.")) entry_host.remove_prefix(1);
    if (entry_host.starts_with('.')) {
      // ".example.com" matches the sub-domains only.
      if (host.ends_with(entry_host)) return true;
    } else if (host == entry_host ||
               (host.size() > entry_host.size() && host.ends_with(entry_host) &&
                host[host.size() - entry_host.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool SplitHostPort(std::string_view text, std::string_view* host,
                   std::string_view* port) {
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    *host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (rest.empty()) {
      *port = {};
      return true;
    }
    if (rest[0] != ':') return false;
    *port = rest.substr(1);
    return true;
  }
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos ||
      text.find(':') != colon) {  // no port, or a bare IPv6 address
    *host = text;
    *port = {};
    return true;
  }
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  return true;
}

EnvGetter ProcessEnvironment() {
  return [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value == nullptr ? "" : value);
  };
}

bool IsLoopbackAddress(std::string_view host) {
  std::string_view name;
  std::string_view port;
  if (!SplitHostPort(host, &name, &port)) return false;
  std::optional<Address> address = ParseAddress(name);
  return address && IsLoopback(*address);
}

Status ChooseProxy(const ParsedUrl& url, const EnvGetter& env,
                   ProxyChoice* choice) {
  *choice = ProxyChoice();
  std::string value;
  bool from_http_proxy = false;
  if (url.scheme == "https") {
    value = GetAny(env, "HTTPS_PROXY", "https_proxy");
  }
  if (value.empty()) {
    value = GetAny(env, "HTTP_PROXY", "http_proxy");
    from_http_proxy = true;
  }
  if (value.empty()) return Status::Ok();

  std::string_view host_port = url.host;
  std::string_view host;
  std::string_view port;
  if (!SplitHostPort(host_port, &host, &port)) host = host_port;
  if (port.empty()) port = url.scheme == "https" ? "443" : "80";
  std::string lower_host = base::ToLowerAscii(host);
  if (lower_host == "localhost") return Status::Ok();
  if (std::optional<Address> address = ParseAddress(lower_host)) {
    if (IsLoopback(*address)) return Status::Ok();
  }
  if (Bypassed(GetAny(env, "NO_PROXY", "no_proxy"), lower_host, port)) {
    return Status::Ok();
  }

  if (from_http_proxy && !env("REQUEST_METHOD").empty()) {
    return Status::Error(
        "refusing to use the HTTP_PROXY value while REQUEST_METHOD is set");
  }
  // A value without a scheme names a host (and port) of an http proxy.
  std::string proxy_value =
      value.find("://") == std::string::npos ? "http://" + value : value;
  ParsedUrl proxy;
  Status parsed = ParseUrl(proxy_value, &proxy);
  if (!parsed.ok() || proxy.host.empty()) {
    // Redacted as parsed, so that "user:pass@host" without a scheme hides
    // its password too.
    std::string shown = RedactCredentials(proxy_value);
    if (proxy_value.size() != value.size()) shown.erase(0, 7);  // "http://"
    return Status::Error(
        "invalid proxy address " + base::QuoteForMessage(shown) + ": " +
        (parsed.ok() ? std::string("no host") : parsed.message()));
  }
  choice->direct = false;
  choice->proxy = proxy_value;
  return Status::Ok();
}

}  // namespace web

#include "row/target.h"

#include <algorithm>

#include "web/url.h"

namespace row {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// `host` (lower case, possibly with ":port") without the scheme's default
// port.
std::string WithoutDefaultPort(std::string host, std::string_view scheme) {
  std::string_view port = scheme == "http"    ? ":80"
                          : scheme == "https" ? ":443"
                                              : "";
  if (!port.empty() && host.ends_with(port)) {
    host.resize(host.size() - port.size());
  } else if (host.ends_with(':')) {
    host.pop_back();  // an empty port is the default too
  }
  return host;
}

}  // namespace

std::string NormalisedTarget(std::string_view target,
                             std::string_view code_host) {
  web::ParsedUrl url;
  if (!web::ParseUrl(target, &url).ok() || url.scheme.empty() ||
      !url.has_authority || url.host.empty()) {
    return std::string(web::WithoutFragment(target));
  }
  std::string host = WithoutDefaultPort(Lower(url.host), url.scheme);
  std::string path = url.raw_path;
  if (path.ends_with('/')) path.pop_back();
  if (host == Lower(code_host)) {
    path = Lower(path);
    if (path.ends_with(".git")) path.resize(path.size() - 4);
  }
  std::string normal = url.scheme + "://" + host + path;
  if (url.has_query) normal += "?" + url.query;
  return normal;
}

std::string RepositoryOf(std::string_view target, std::string_view code_host) {
  web::ParsedUrl url;
  if (!web::ParseUrl(target, &url).ok() || url.scheme.empty() ||
      !url.has_authority ||
      WithoutDefaultPort(Lower(url.host), url.scheme) != Lower(code_host)) {
    return "";
  }
  std::string_view path = url.path;
  if (!path.starts_with('/')) return "";
  size_t slash = path.find('/', 1);
  if (slash == std::string_view::npos || slash == 1) return "";
  std::string_view owner = path.substr(1, slash - 1);
  std::string_view repository = path.substr(slash + 1);
  repository = repository.substr(0, repository.find('/'));
  std::string name = Lower(repository);
  if (name.ends_with(".git")) name.resize(name.size() - 4);
  if (name.empty()) return "";
  return Lower(owner) + "/" + name;
}

bool SameTarget(std::string_view a, std::string_view b,
                std::string_view code_host) {
  return NormalisedTarget(a, code_host) == NormalisedTarget(b, code_host);
}

}  // namespace row

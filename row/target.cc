#include "row/target.h"

#include <optional>
#include <string>

#include "base/ascii.h"
#include "row/repository.h"
#include "web/url.h"

namespace row {
namespace {

// `host` (lower case, possibly with ":port") without the scheme's default
// port.
std::string WithoutDefaultPort(std::string host, std::string_view scheme) {
  std::string_view port = scheme == "http"    ? ":80"
                          : scheme == "https" ? ":443"
                                              : "";
  if (!port.empty() && host.ends_with(port)) {
    host.erase(host.size() - port.size());  // not resize: GCC 12 -Wrestrict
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
  std::string host =
      WithoutDefaultPort(base::ToLowerAscii(url.host), url.scheme);
  std::string path = url.raw_path;
  if (path.ends_with('/')) path.pop_back();
  if (IsOnHost(url, code_host)) {
    path = base::ToLowerAscii(path);
    if (path.ends_with(".git")) path.resize(path.size() - 4);
  }
  std::string normal = url.scheme + "://" + host + path;
  if (url.has_query) normal += "?" + url.query;
  return normal;
}

bool IsOnHost(const web::ParsedUrl& url, std::string_view host) {
  return WithoutDefaultPort(base::ToLowerAscii(url.host), url.scheme) ==
         base::ToLowerAscii(host);
}

bool IsCodeHostAsTyped(std::string_view url_host, std::string_view code_host) {
  return url_host == code_host;
}

std::optional<RepositoryPath> RepositoryPathOf(std::string_view target,
                                               std::string_view code_host) {
  web::ParsedUrl url;
  if (!web::ParseUrl(target, &url).ok()) return std::nullopt;
  return RepositoryPathOf(url, code_host);
}

std::optional<RepositoryPath> RepositoryPathOf(const web::ParsedUrl& url,
                                               std::string_view code_host) {
  if (url.scheme.empty() || !url.has_authority || !IsOnHost(url, code_host)) {
    return std::nullopt;
  }
  std::optional<RepositoryPath> repository = RepositoryOfPath(url.path);
  if (!repository) return std::nullopt;
  std::string& name = repository->name;
  if (name.size() >= 4 &&
      base::EqualsLowerAscii(std::string_view(name).substr(name.size() - 4),
                             ".git")) {
    name.resize(name.size() - 4);
  }
  if (repository->name.empty()) return std::nullopt;
  return repository;
}

std::string RepositoryOf(std::string_view target, std::string_view code_host) {
  std::optional<RepositoryPath> repository =
      RepositoryPathOf(target, code_host);
  return repository ? RepositoryKey(*repository) : std::string();
}

bool SameTarget(std::string_view a, std::string_view b,
                std::string_view code_host) {
  return NormalisedTarget(a, code_host) == NormalisedTarget(b, code_host);
}

}  // namespace row

#include "row/target.h"

#include <optional>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "row/repository.h"
#include "web/url.h"

namespace row {
namespace {

// `host` (possibly with ":port") without the scheme's default port; an
// empty port is the default too.
std::string_view WithoutDefaultPort(std::string_view host,
                                    std::string_view scheme) {
  std::string_view port = scheme == "http"    ? ":80"
                          : scheme == "https" ? ":443"
                                              : "";
  if (!port.empty() && host.ends_with(port)) {
    host.remove_suffix(port.size());
  } else if (host.ends_with(':')) {
    host.remove_suffix(1);
  }
  return host;
}

// The code-host test on the pieces of a parsed URL.
bool HostIsOn(std::string_view url_host, std::string_view scheme,
              std::string_view host) {
  url_host = WithoutDefaultPort(url_host, scheme);
  if (url_host.size() != host.size()) return false;
  for (size_t i = 0; i < host.size(); ++i) {
    if (base::ToLowerAscii(url_host[i]) != base::ToLowerAscii(host[i])) {
      return false;
    }
  }
  return true;
}

// `repository` without a ".git" ending of its name (in any case); none when
// nothing is left of the name.
std::optional<RepositoryView> WithoutGitEnding(RepositoryView repository) {
  std::string_view& name = repository.name;
  if (name.size() >= 4 &&
      base::EqualsLowerAscii(name.substr(name.size() - 4), ".git")) {
    name.remove_suffix(4);
  }
  if (name.empty()) return std::nullopt;
  return repository;
}

// What a URL of scheme `scheme` on the code host tells, its decoded path
// `path`: the repository's views are of `path`.
CodeHostLink OnCodeHost(std::string_view scheme, std::string_view path) {
  CodeHostLink link;
  std::optional<RepositoryView> repository = RepositoryViewOfPath(path);
  link.page_without_repository = !repository;
  if (repository && (scheme == "http" || scheme == "https")) {
    link.repository = WithoutGitEnding(*repository);
  }
  return link;
}

bool IsPlainByte(char c) {
  return base::IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// The pieces of `target` as ParseUrl gives them, where the target is plain
// (see CodeHostLinkOf): a lower-case "http://" or "https://", a host of
// plain bytes with an optional ":" and digits, and a path of plain bytes
// and "/", which no decoding changes.
struct PlainUrl {
  std::string_view scheme;
  std::string_view host;
  std::string_view path;
};
std::optional<PlainUrl> SplitPlainUrl(std::string_view target) {
  PlainUrl url;
  for (std::string_view scheme : {"https", "http"}) {
    if (target.starts_with(scheme) &&
        target.substr(scheme.size()).starts_with("://")) {
      url.scheme = scheme;
      break;
    }
  }
  if (url.scheme.empty()) return std::nullopt;
  std::string_view rest = target.substr(url.scheme.size() + 3);
  size_t host_end = rest.find('/');
  url.host = rest.substr(0, host_end);
  if (host_end != std::string_view::npos) url.path = rest.substr(host_end);
  std::string_view name = url.host.substr(0, url.host.find(':'));
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (!IsPlainByte(c)) return std::nullopt;
  }
  if (name.size() < url.host.size()) {
    for (char c : url.host.substr(name.size() + 1)) {
      if (!base::IsAsciiDigit(c)) return std::nullopt;
    }
  }
  for (char c : url.path) {
    if (!IsPlainByte(c) && c != '/') return std::nullopt;
  }
  return url;
}

}  // namespace

std::string NormalisedTarget(std::string_view target,
                             std::string_view code_host) {
  web::ParsedUrl url;
  if (!web::ParseUrl(target, &url).ok() || url.scheme.empty() ||
      !url.has_authority || url.host.empty()) {
    return std::string(web::WithoutFragment(target));
  }
  std::string host = HostOfUrl(url);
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
  return HostIsOn(url.host, url.scheme, host);
}

std::string HostOfUrl(const web::ParsedUrl& url) {
  return base::ToLowerAscii(WithoutDefaultPort(url.host, url.scheme));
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
  std::optional<RepositoryView> repository = RepositoryViewOfPath(url.path);
  if (repository) repository = WithoutGitEnding(*repository);
  if (!repository) return std::nullopt;
  return RepositoryPath{std::string(repository->owner),
                        std::string(repository->name)};
}

CodeHostLink CodeHostLinkOf(std::string_view target, std::string_view code_host,
                            std::string* decoded_path) {
  if (std::optional<PlainUrl> plain = SplitPlainUrl(target)) {
    if (!HostIsOn(plain->host, plain->scheme, code_host)) return {};
    return OnCodeHost(plain->scheme, plain->path);
  }
  web::ParsedUrl url;
  if (!web::ParseUrl(target, &url).ok() || !url.has_authority ||
      !HostIsOn(url.host, url.scheme, code_host)) {
    return {};
  }
  *decoded_path = std::move(url.path);
  CodeHostLink link = OnCodeHost(url.scheme, *decoded_path);
  link.decoded = true;
  return link;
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

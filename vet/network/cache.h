#ifndef VET_NETWORK_CACHE_H_
#define VET_NETWORK_CACHE_H_

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/status.h"
#include "vet/network/repos_query.h"
#include "web/link_checker.h"

namespace vet {

// Whether a link verdict may serve a later run: alive, redirected, or dead
// by a 4xx answer other than 408 and 429. A link that was not verified or
// was excluded, and every failure (a timeout, a failed connection, a 5xx, a
// rate limit), is asked again.
bool Cacheable(const web::LinkVerdict& verdict);

// The "cache" member of the policy.
struct CacheSettings {
  double max_age_hours = 24;  // a result younger than this is reused
};

// What shapes the verdicts of the link check under `options`, as a short
// text for ResultCache: the User-Agent and what the status tables of the
// policy and of its hosts say, and the names of the headers sent to each
// host. Two runs whose options give the same basis judge an answer alike.
// Holds no header value (those may be secrets).
std::string LinkVerdictBasis(const web::LinkCheckOptions& options);

// Whether the verdict of the link `url` may be kept in the cache: not when
// it has user info (as the messages would hide it, which covers a value that
// does not parse), for the cache holds no credential.
bool IsCacheableLink(std::string_view url);

// The results of earlier runs, each with the time it was fetched: link
// verdicts by link target, and the API's answers about repositories by
// "owner/name" in lower case. A result fetched less than `max_age_seconds`
// before `now` (and not after it) is young: it is reused; the others are
// forgotten. The link verdicts hold for `link_basis` (what shapes them, as
// LinkVerdictBasis gives it): those of a file written under another basis
// are forgotten too. The cache holds no credential: the callers give it no
// link that carries one, and the verdicts hide theirs.
class ResultCache {
 public:
  ResultCache(std::time_t now, double max_age_seconds,
              std::string link_basis = "")
      : now_(now),
        max_age_seconds_(max_age_seconds),
        link_basis_(std::move(link_basis)) {}

  // Takes the results of the text of a cache file; fails, with the reason
  // alone, for a text that is not one (which then leaves the cache empty).
  base::Status Read(std::string_view text);
  // Forgets every result.
  void Clear();
  // The text of the cache file: the young results, one a line, in key
  // order; a JSON document.
  std::string Text() const;

  // The young verdict of `target`, or null.
  const web::LinkVerdict* FindLink(std::string_view target) const;
  // Keeps `verdict` of `target` as fetched now, when it is Cacheable.
  void PutLink(std::string target, const web::LinkVerdict& verdict);
  // The young answer about `key` ("owner/name" in lower case), or null.
  const RepoAnswer* FindRepo(std::string_view key) const;
  // Keeps `answer` (kFound or kGone) about `key` as fetched now.
  void PutRepo(std::string key, const RepoAnswer& answer);

 private:
  template <typename T>
  struct Timed {
    std::time_t fetched = 0;
    T value;
  };
  bool Young(std::time_t fetched) const;

  std::time_t now_;
  double max_age_seconds_;
  std::string link_basis_;
  std::map<std::string, Timed<web::LinkVerdict>, std::less<>> links_;
  std::map<std::string, Timed<RepoAnswer>, std::less<>> repos_;
};

// Why a cache file was not taken: the codes of LoadCache and SaveCache.
enum class CacheFault {
  kUnreadable,  // it exists but cannot be read, or not held in memory
  kNotCache,    // it was read and is no cache of vet's, or is a link
};

// Reads the cache file `path` into `*cache`. A missing file is a cold
// start: ok, the cache left empty. Otherwise fails, leaving the cache
// empty, with the message of the warning that the run starts without it:
// "cannot be read: <reason>; every result is fetched again" for a file
// that cannot be read or held in memory (code kUnreadable), and "is not a
// cache file of vet (<reason>); every result is fetched again" for a
// broken one or a symbolic link ("a symbolic link"), code kNotCache.
// `*replaceable` tells whether SaveCache may write over what is there: a
// missing file, or a regular file that begins as every cache file of vet's
// does (its format member first), even one that failed to load. Any other
// file, which vet cannot tell for its own, is never written over.
base::Status LoadCache(const std::string& path, ResultCache* cache,
                       bool* replaceable);

// Writes `cache` to `path`, whole or not at all (files::ReplaceFile), and
// never through a symbolic link: a link there now fails with "a symbolic
// link", code kNotCache. Otherwise fails with ReplaceFile's message.
base::Status SaveCache(const std::string& path, const ResultCache& cache);

}  // namespace vet

#endif  // VET_NETWORK_CACHE_H_

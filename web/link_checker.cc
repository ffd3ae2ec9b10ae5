#include "web/link_checker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "web/curl_request.h"
#include "web/response_head.h"
#include "web/transfer_pool.h"
#include "web/url.h"

namespace web {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr auto kFirstBackoff = std::chrono::seconds(1);

// What the check keeps of one host: its policy, its share of the requests
// in flight, and its set of request headers in the pool.
struct Host {
  const HostPolicy* policy = nullptr;
  int limit = 0;
  int headers = 0;
};

// One link on its way through its redirects.
struct Link {
  std::string url;       // of the next or current request
  std::string host;      // lower-cased host and port of `url`
  std::string own_host;  // `host` of the link itself
  bool own_https = false;
  std::string user_name, password;
  bool has_user_info = false;
  int requests = 0;    // along the redirects; a request made again is one
  int retries = 0;     // requests made again
  bool again = false;  // the next request is one made again
};

class Checker {
 public:
  Checker(const std::vector<std::string>& urls, const LinkCheckOptions& options,
          const std::function<void(const LinkProgress&)>& progress,
          std::vector<LinkVerdict>* verdicts)
      : urls_(urls),
        options_(Normalised(options)),
        progress_(progress),
        verdicts_(verdicts),
        pool_(PoolOptions(options_)) {}

  base::Status Run() {
    if (base::Status started = pool_.Start(); !started.ok()) return started;
    if (base::Status made = MakeHostHeaders(); !made.ok()) return made;
    verdicts_->assign(urls_.size(), LinkVerdict());
    links_.resize(urls_.size());
    for (size_t i = 0; i < urls_.size(); ++i) Start(i);
    Report();
    Loop();
    if (cannot_start_) return base::Status::Error(kCannotStartClient);
    if (out_of_descriptors_) {
      return base::Status::Error("out of file descriptors");
    }
    return base::Status::Ok();
  }

 private:
  static LinkCheckOptions Normalised(LinkCheckOptions options) {
    options.jobs = std::max(1, options.jobs);
    options.per_host = std::max(1, options.per_host);
    options.max_requests = std::max(1, options.max_requests);
    options.retries = std::max(0, options.retries);
    return options;
  }

  static TransferPoolOptions PoolOptions(const LinkCheckOptions& options) {
    TransferPoolOptions pool;
    pool.slots = options.jobs;
    pool.timeout_seconds = options.timeout_seconds;
    pool.body = BodyUse::kHeadOnly;
    pool.user_agent = options.user_agent;
    pool.fit_descriptors = true;
    return pool;
  }

  // The request headers of each host that the policy gives headers: the
  // host's, with the common "Accept:" unless the host sets one. Fails as
  // TransferPool::AddHeaders does.
  base::Status MakeHostHeaders() {
    for (const auto& [name, host] : options_.policy.hosts) {
      if (host.headers.empty()) continue;
      std::vector<std::string> lines;
      bool accept = false;
      for (const auto& [field, value] : host.headers) {
        accept |= base::EqualsLowerAscii(field, "accept");
        // "Name;" is libcurl's way to send a field with an empty value.
        lines.push_back(value.empty() ? field + ";" : field + ": " + value);
      }
      if (!accept) lines.push_back("Accept:");
      int set = 0;
      if (base::Status added = pool_.AddHeaders(lines, &set); !added.ok()) {
        return added;
      }
      host_headers_[&host] = set;
    }
    return base::Status::Ok();
  }

  void Start(size_t index) {
    if (options_.excluded && options_.excluded(StripUserInfo(urls_[index]))) {
      (*verdicts_)[index].state = LinkVerdict::State::kExcluded;
      Done(index);
      return;
    }
    Link& link = links_[index];
    link.url = urls_[index];
    ParsedUrl parsed;
    if (base::Status aimed = Aim(index, &parsed); !aimed.ok()) {
      Dead(index, aimed.message());
      return;
    }
    link.own_host = link.host;
    link.own_https = parsed.scheme == "https";
    link.has_user_info = parsed.has_user_info;
    link.user_name = parsed.user_name;
    link.password = parsed.password;
    Request(index, std::move(parsed), Clock::duration::zero());
  }

  // Parses the link's URL for its next request into `*url`; fails with the
  // reason why the link cannot go there.
  base::Status Aim(size_t index, ParsedUrl* url) {
    Link& link = links_[index];
    base::Status parsed = ParseUrl(link.url, url);
    if (!parsed.ok()) {
      return base::Status::Error(ParseFailureMessage(link.url, parsed));
    }
    base::Status target = CheckRequestTarget(*url, "no host in URL");
    if (!target.ok()) return target;
    link.host = base::ToLowerAscii(url->host);
    return base::Status::Ok();
  }

  const Host& HostOf(const std::string& name) {
    auto [it, added] = hosts_.try_emplace(name);
    Host& host = it->second;
    if (added) {
      host.policy = options_.policy.FindHost(it->first);
      host.limit = host.policy != nullptr && host.policy->jobs > 0
                       ? host.policy->jobs
                       : options_.per_host;
      auto headers = host_headers_.find(host.policy);
      host.headers = headers != host_headers_.end() ? headers->second : 0;
    }
    return host;
  }

  // Queues the link's next request, to `url` (its URL parsed), after
  // `delay`.
  void Request(size_t index, ParsedUrl url, Clock::duration delay,
               bool fresh_connection = false) {
    Link& link = links_[index];
    TransferRequest request;
    if (base::Status chosen = ChooseProxy(url, options_.env, &request.proxy);
        !chosen.ok()) {
      Dead(index, chosen.message());
      return;
    }
    // The link's own credentials go to its own host only, and not in clear
    // text when the link itself was https.
    bool own = link.host == link.own_host &&
               (url.scheme == "https" || !link.own_https);
    request.url = std::move(url);
    request.url.has_user_info = own && link.has_user_info;
    request.url.user_name = request.url.has_user_info ? link.user_name : "";
    request.url.password = request.url.has_user_info ? link.password : "";
    const Host& host = HostOf(link.host);
    request.job = index;
    request.group = link.host;
    request.group_limit = host.limit;
    request.headers = host.headers;
    request.fresh_connection = fresh_connection;
    if (!link.again) ++link.requests;
    link.again = false;
    if (delay > Clock::duration::zero()) {
      pool_.SubmitAfter(delay, std::move(request));
    } else {
      pool_.Submit(std::move(request));
    }
  }

  void Loop() {
    Clock::time_point last_report = Clock::now();
    std::vector<TransferResult> ended;
    while (finished_ < links_.size() && !out_of_descriptors_ &&
           !cannot_start_) {
      ended.clear();
      if (!pool_.Run(kProgressInterval, &ended) && ended.empty()) break;
      for (TransferResult& result : ended) {
        if (out_of_descriptors_ || cannot_start_) break;
        Finish(result);
      }
      Clock::time_point now = Clock::now();
      if (now - last_report >= kProgressInterval) {
        Report();
        last_report = now;
      }
    }
  }

  // Moves the link of an ended request on.
  void Finish(const TransferResult& result) {
    size_t index = static_cast<size_t>(result.job);
    Link& link = links_[index];
    (*verdicts_)[index].http_status = static_cast<int>(result.head.status);
    if (result.head.headers_done) {
      Answered(index, hosts_[link.host], result.head);
      return;
    }
    std::optional<TransferFault> fault = result.outcome.code<TransferFault>();
    if (fault == TransferFault::kCannotStart) {
      cannot_start_ = true;
      return;
    }
    if (fault == TransferFault::kOutOfDescriptors) {
      out_of_descriptors_ = true;
      return;
    }
    if (fault == TransferFault::kTransient &&
        Retry(index, Backoff(kFirstBackoff, link.retries + 1),
              /*fresh_connection=*/true)) {
      return;
    }
    Dead(index, result.outcome.message());
  }

  // Makes the link's request again after `delay`, when it has tries left.
  bool Retry(size_t index, Clock::duration delay,
             bool fresh_connection = false) {
    Link& link = links_[index];
    if (link.retries >= options_.retries) return false;
    ++link.retries;
    link.again = true;
    ParsedUrl url;
    Aim(index, &url);  // it went there before
    Request(index, std::move(url), delay, fresh_connection);
    return true;
  }

  void Answered(size_t index, const Host& host, const ResponseHead& response) {
    Link& link = links_[index];
    long status = response.status;
    if (response.challenge) {
      Unverified(index, "blocked by a bot challenge");
      return;
    }
    if (IsRedirect(status) && !response.has_location) {
      Dead(index, std::to_string(status) + " without a Location header");
      return;
    }
    if (IsRedirect(status)) {
      if (link.requests >= options_.max_requests) {
        Dead(index,
             "stopped after " + std::to_string(link.requests) + " requests");
        return;
      }
      std::string from = std::move(link.url);
      link.url = ResolveReference(from, response.location);
      ParsedUrl next;
      base::Status aimed = Aim(index, &next);
      if (aimed.ok()) {
        Request(index, std::move(next), Clock::duration::zero());
        return;
      }
      link.url = std::move(from);  // the failure is told where it came from
      Dead(index, "bad Location: " + aimed.message());
      return;
    }
    if (status == 429 || (status == 503 && response.has_retry_after)) {
      std::optional<Clock::duration> wait = RetryAfterWait(response);
      if (wait && Retry(index, *wait)) return;
      // A 503 whose Retry-After is no delay is taken as one without.
      if (status == 429 || RetryAfterSeconds(response)) {
        Unverified(index, "rate limited");
        return;
      }
    }
    AnswerMeaning meaning = options_.policy.Meaning(host.policy, status);
    if (IsGatewayFailure(status) && meaning != AnswerMeaning::kOk &&
        Retry(index, Backoff(kFirstBackoff, link.retries + 1))) {
      return;
    }
    switch (meaning) {
      case AnswerMeaning::kOk: {
        LinkVerdict& verdict = (*verdicts_)[index];
        if (WithoutFragment(link.url) != WithoutFragment(urls_[index])) {
          verdict.state = LinkVerdict::State::kRedirected;
          verdict.final_url = RedactCredentials(link.url);
        }
        Done(index);
        return;
      }
      case AnswerMeaning::kWarn:
        Unverified(index, StatusReason(status));
        return;
      case AnswerMeaning::kError:
        break;
    }
    Dead(index, StatusReason(status));
  }

  void Dead(size_t index, std::string reason) {
    LinkVerdict& verdict = (*verdicts_)[index];
    verdict.state = LinkVerdict::State::kDead;
    verdict.reason = std::move(reason);
    const Link& link = links_[index];
    if (!link.url.empty() && link.url != urls_[index]) {
      verdict.reason +=
          " at " + base::QuoteForMessage(RedactCredentials(link.url));
    }
    ++dead_;
    Done(index);
  }

  void Unverified(size_t index, std::string reason) {
    LinkVerdict& verdict = (*verdicts_)[index];
    verdict.state = LinkVerdict::State::kUnverified;
    verdict.reason = std::move(reason);
    Done(index);
  }

  void Done(size_t index) {
    links_[index] = Link();  // nothing of it is needed any more
    ++finished_;
    Report();
  }

  void Report() {
    if (progress_) progress_({finished_, links_.size(), dead_});
  }

  const std::vector<std::string>& urls_;
  LinkCheckOptions options_;
  const std::function<void(const LinkProgress&)>& progress_;
  std::vector<LinkVerdict>* verdicts_;

  TransferPool pool_;
  std::map<const HostPolicy*, int> host_headers_;  // header sets of the pool
  std::vector<Link> links_;
  std::unordered_map<std::string, Host> hosts_;
  size_t finished_ = 0;
  size_t dead_ = 0;
  bool out_of_descriptors_ = false;
  bool cannot_start_ = false;  // libcurl could not make a handle
};

}  // namespace

base::Status CheckLinks(
    const std::vector<std::string>& urls, const LinkCheckOptions& options,
    const std::function<void(const LinkProgress&)>& progress,
    std::vector<LinkVerdict>* verdicts) {
  Checker checker(urls, options, progress, verdicts);
  return checker.Run();
}

}  // namespace web

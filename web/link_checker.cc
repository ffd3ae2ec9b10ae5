#include "web/link_checker.h"

#include <curl/curl.h>
#include <sys/socket.h>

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
#include "web/descriptors.h"
#include "web/response_head.h"
#include "web/url.h"

namespace web {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRetryDelaySeconds = 60;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr int kMaxConnections = 512;
// Descriptors left to the rest of the process (files, libcurl's own wake-up
// pair), and what one request in flight may hold at once: its socket, and a
// second while both address families are tried or the pair of a name
// lookup's thread.
constexpr size_t kReservedDescriptors = 16;
constexpr size_t kDescriptorsPerRequest = 3;

// One request in flight; the objects are pooled with their easy handles.
struct Transfer {
  CURL* easy = nullptr;
  size_t link = 0;
  bool active = false;
  ResponseHead response;
  TlsHandshakeWatch watch;
  char error[CURL_ERROR_SIZE] = {};
  std::string proxy;  // the proxy URL it goes through, to scrub from reasons
  bool out_of_descriptors = false;  // a socket could not be made for it
  // Where the header callback leaves the transfer once its headers are
  // complete, for the loop to finish it without waiting for the body.
  std::vector<Transfer*>* answered = nullptr;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  try {
    if (ReadHeaderLine(std::string_view(data, length), &transfer->response)) {
      transfer->answered->push_back(transfer);
    }
  } catch (...) {
    return 0;  // out of memory: libcurl aborts the transfer
  }
  return length;
}

// The verdict is in the headers, and nothing is read after the read that
// ends them. A body that came whole in that read is taken (and dropped), so
// that the connection can serve the next request; any other ends the
// transfer at its first bytes, which closes the connection.
size_t OnBody(char*, size_t size, size_t count, void* user) {
  const ResponseHead& response = static_cast<Transfer*>(user)->response;
  size_t length = size * count;
  if (response.content_length >= 0 &&
      static_cast<unsigned long long>(response.content_length) == length) {
    return length;
  }
  return 0;
}

// libcurl's socket, made close-on-exec, and a failure for want of a
// descriptor told apart from the refused connection that libcurl reports.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC,
                            address->protocol);
  if (fd == CURL_SOCKET_BAD && (errno == EMFILE || errno == ENFILE)) {
    static_cast<Transfer*>(user)->out_of_descriptors = true;
  }
  return fd;
}

// One link on its way through its redirects.
struct Link {
  std::string url;  // of the next or current request
  ParsedUrl parsed;
  std::string host;      // lower-cased host and port of `url`
  std::string own_host;  // `host` of the link itself
  bool own_https = false;
  std::string user_name, password;
  bool has_user_info = false;
  int requests = 0;    // along the redirects; a request made again is one
  int retries = 0;     // requests made again
  bool again = false;  // the next request is one made again
};

struct Host {
  int in_flight = 0;
  int limit = 0;  // in flight at most
  const HostPolicy* policy = nullptr;
  curl_slist* headers = nullptr;  // the request headers
  std::deque<size_t> waiting;     // links ready for their next request
  bool runnable = false;          // queued in Checker::runnable_
};

class Checker {
 public:
  Checker(const std::vector<std::string>& urls, const LinkCheckOptions& options,
          const std::function<void(const LinkProgress&)>& progress,
          std::vector<LinkVerdict>* verdicts)
      : urls_(urls),
        options_(options),
        progress_(progress),
        verdicts_(verdicts) {
    options_.jobs = std::max(1, options_.jobs);
    options_.per_host = std::max(1, options_.per_host);
    options_.max_requests = std::max(1, options_.max_requests);
    options_.retries = std::max(0, options_.retries);
  }

  ~Checker() {
    for (Transfer& transfer : transfers_) {
      if (transfer.active) curl_multi_remove_handle(multi_, transfer.easy);
      curl_easy_cleanup(transfer.easy);
    }
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    for (auto& [policy, list] : host_headers_) curl_slist_free_all(list);
  }

  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  base::Status Run() {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK || !headers_.ok()) return CannotStart();
    if (!MakeHostHeaders()) return CannotStart();
    multi_ = curl_multi_init();
    if (multi_ == nullptr) return CannotStart();
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    // Connections stay open for the next requests of their hosts: room for
    // several per request in flight, so that a busy host's do not push out
    // the others', within a few hundred descriptors.
    size_t usable = DescriptorsLeft();
    usable = usable > kReservedDescriptors ? usable - kReservedDescriptors : 0;
    size_t jobs = static_cast<size_t>(options_.jobs);
    size_t connections = std::max(
        jobs, std::min(jobs * 4, static_cast<size_t>(kMaxConnections)));
    if (jobs * kDescriptorsPerRequest > usable ||
        connections + jobs * (kDescriptorsPerRequest - 1) > usable) {
      // What the open-file limit leaves: fewer requests in flight, and no
      // more connections open than those in flight can be sure of, rather
      // than links failing for want of a socket.
      jobs = std::max<size_t>(1, usable / kDescriptorsPerRequest);
      options_.jobs = static_cast<int>(jobs);
      connections =
          std::max(jobs, usable - jobs * (kDescriptorsPerRequest - 1));
      curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS,
                        static_cast<long>(connections));
    }
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS,
                      static_cast<long>(connections));
    size_t pool = std::min(jobs, urls_.size());
    transfers_.resize(pool);
    for (Transfer& transfer : transfers_) {
      transfer.easy = curl_easy_init();
      if (transfer.easy == nullptr) return CannotStart();
      SetUpCurlHandle(transfer.easy, headers_);
      curl_easy_setopt(transfer.easy, CURLOPT_HTTPGET, 1L);
      // At least a millisecond: libcurl takes 0 for no limit.
      curl_easy_setopt(
          transfer.easy, CURLOPT_TIMEOUT_MS,
          std::max(1L, static_cast<long>(options_.timeout_seconds * 1000)));
      curl_easy_setopt(transfer.easy, CURLOPT_HEADERFUNCTION, OnHeader);
      curl_easy_setopt(transfer.easy, CURLOPT_HEADERDATA, &transfer);
      curl_easy_setopt(transfer.easy, CURLOPT_WRITEFUNCTION, OnBody);
      curl_easy_setopt(transfer.easy, CURLOPT_WRITEDATA, &transfer);
      curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
      curl_easy_setopt(transfer.easy, CURLOPT_ERRORBUFFER, transfer.error);
      curl_easy_setopt(transfer.easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
      curl_easy_setopt(transfer.easy, CURLOPT_OPENSOCKETDATA, &transfer);
      if (!options_.user_agent.empty()) {
        curl_easy_setopt(transfer.easy, CURLOPT_USERAGENT,
                         options_.user_agent.c_str());
      }
      transfer.answered = &answered_;
      idle_.push_back(&transfer);
    }

    verdicts_->assign(urls_.size(), LinkVerdict());
    links_.resize(urls_.size());
    for (size_t i = 0; i < urls_.size(); ++i) Start(i);
    Report();
    Loop();
    if (out_of_descriptors_) {
      return base::Status::Error("out of file descriptors");
    }
    return base::Status::Ok();
  }

 private:
  static base::Status CannotStart() {
    return base::Status::Error(kCannotStartClient);
  }

  // The request headers of each host that the policy gives headers: the
  // common ones, then the host's. False when memory runs out.
  bool MakeHostHeaders() {
    for (const auto& [name, host] : options_.policy.hosts) {
      if (host.headers.empty()) continue;
      curl_slist*& list = host_headers_[&host];
      bool accept = false;
      for (const auto& [field, value] : host.headers) {
        accept |= base::EqualsLowerAscii(field, "accept");
        // "Name;" is libcurl's way to send a field with an empty value.
        std::string line = value.empty() ? field + ";" : field + ": " + value;
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr) return false;
        list = longer;
      }
      if (!accept) {
        curl_slist* longer = curl_slist_append(list, "Accept:");
        if (longer == nullptr) return false;
        list = longer;
      }
    }
    return true;
  }

  void Start(size_t index) {
    if (options_.excluded && options_.excluded(StripUserInfo(urls_[index]))) {
      (*verdicts_)[index].state = LinkVerdict::State::kExcluded;
      Done(index);
      return;
    }
    Link& link = links_[index];
    link.url = urls_[index];
    std::string cannot = Aim(index);
    if (!cannot.empty()) {
      Dead(index, cannot);
      return;
    }
    link.own_host = link.host;
    link.own_https = link.parsed.scheme == "https";
    link.has_user_info = link.parsed.has_user_info;
    link.user_name = link.parsed.user_name;
    link.password = link.parsed.password;
    Enqueue(index);
  }

  // Parses the link's URL for its next request; the reason why the link
  // cannot go there, empty when it can.
  std::string Aim(size_t index) {
    Link& link = links_[index];
    link.parsed = ParsedUrl();
    base::Status parsed = ParseUrl(link.url, &link.parsed);
    if (!parsed.ok()) return ParseFailureMessage(link.url, parsed);
    base::Status target = CheckRequestTarget(link.parsed, "no host in URL");
    if (!target.ok()) return target.message();
    link.host = base::ToLowerAscii(link.parsed.host);
    return "";
  }

  void Enqueue(size_t index) {
    auto [it, added] = hosts_.try_emplace(links_[index].host);
    Host& host = it->second;
    if (added) {
      host.policy = options_.policy.FindHost(it->first);
      host.limit = host.policy != nullptr && host.policy->jobs > 0
                       ? host.policy->jobs
                       : options_.per_host;
      auto headers = host_headers_.find(host.policy);
      host.headers =
          headers != host_headers_.end() ? headers->second : headers_.request();
    }
    host.waiting.push_back(index);
    MarkRunnable(&host);
  }

  void MarkRunnable(Host* host) {
    if (host->runnable || host->waiting.empty() ||
        host->in_flight >= host->limit) {
      return;
    }
    host->runnable = true;
    runnable_.push_back(host);
  }

  // Starts requests while there is room, one host after the other.
  void Launch() {
    while (!idle_.empty() && !runnable_.empty()) {
      Host* host = runnable_.front();
      runnable_.pop_front();
      host->runnable = false;
      size_t index = host->waiting.front();
      host->waiting.pop_front();
      Request(index, host);
      MarkRunnable(host);
    }
  }

  void Request(size_t index, Host* host) {
    Link& link = links_[index];
    ProxyChoice proxy;
    base::Status chosen = ChooseProxy(link.parsed, options_.env, &proxy);
    if (!chosen.ok()) {
      Dead(index, chosen.message());
      return;
    }
    // The link's own credentials go to its own host only, and not in clear
    // text when the link itself was https.
    ParsedUrl target = link.parsed;
    bool own = link.host == link.own_host &&
               (link.parsed.scheme == "https" || !link.own_https);
    target.has_user_info = own && link.has_user_info;
    target.user_name = target.has_user_info ? link.user_name : "";
    target.password = target.has_user_info ? link.password : "";

    Transfer* transfer = idle_.back();
    idle_.pop_back();
    transfer->link = index;
    transfer->active = true;
    transfer->response = ResponseHead();
    transfer->watch = TlsHandshakeWatch();
    transfer->error[0] = '\0';
    SetUpCurlRequest(transfer->easy, target, proxy, "");
    curl_easy_setopt(transfer->easy, CURLOPT_HTTPHEADER, host->headers);
    // Over TLS a request waits for a connection of its host that may turn
    // out to multiplex rather than opening its own; in clear text the
    // connections speak HTTP/1.1, and waiting would only line them up.
    curl_easy_setopt(transfer->easy, CURLOPT_PIPEWAIT,
                     link.parsed.scheme == "https" ? 1L : 0L);
    if (link.parsed.scheme == "https") {
      WatchTlsHandshake(transfer->easy, &transfer->watch);
    } else {
      // No handshake to watch: the watch's debug output and progress calls
      // would only cost time.
      curl_easy_setopt(transfer->easy, CURLOPT_VERBOSE, 0L);
      curl_easy_setopt(transfer->easy, CURLOPT_NOPROGRESS, 1L);
    }
    if (!link.again) ++link.requests;
    link.again = false;
    ++host->in_flight;
    transfer->proxy = std::move(proxy.proxy);
    curl_multi_add_handle(multi_, transfer->easy);
  }

  void Loop() {
    Clock::time_point last_report = Clock::now();
    while (finished_ < links_.size() && !out_of_descriptors_) {
      Clock::time_point now = Clock::now();
      while (!retries_.empty() && retries_.begin()->first <= now) {
        Enqueue(retries_.begin()->second);
        retries_.erase(retries_.begin());
      }
      Launch();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        Finish(transfer, message->data.result);
      }
      // Those whose headers are in but whose body is still coming.
      std::vector<Transfer*> answered;
      answered.swap(answered_);
      for (Transfer* transfer : answered) {
        if (transfer->active) Finish(transfer, CURLE_OK);
      }
      if (finished_ == links_.size() || out_of_descriptors_) break;

      now = Clock::now();
      if (now - last_report >= kProgressInterval) {
        Report();
        last_report = now;
      }
      if (!idle_.empty() && !runnable_.empty()) continue;
      auto wait = kProgressInterval;
      if (!retries_.empty()) {
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                  retries_.begin()->first - now));
      }
      curl_multi_poll(multi_, nullptr, 0,
                      static_cast<int>(std::max<long>(0, wait.count())),
                      nullptr);
    }
  }

  // Ends the request of `transfer` and moves its link on.
  void Finish(Transfer* transfer, CURLcode code) {
    curl_multi_remove_handle(multi_, transfer->easy);
    transfer->active = false;
    idle_.push_back(transfer);
    size_t index = transfer->link;
    Link& link = links_[index];
    Host& host = hosts_[link.host];
    --host.in_flight;
    MarkRunnable(&host);
    (*verdicts_)[index].http_status =
        static_cast<int>(transfer->response.status);
    if (transfer->response.headers_done) {
      Answered(index, host, transfer->response);
      return;
    }
    if (transfer->out_of_descriptors ||
        (MayLackDescriptors(code) && OutOfDescriptors())) {
      out_of_descriptors_ = true;
      return;
    }
    if (IsTransient(transfer, code) && Retry(index, Backoff(link))) return;
    Dead(index, ScrubCredentials(
                    ScrubCredentials(FailureReason(transfer, code), link.url),
                    transfer->proxy));
  }

  // The failures that a descriptor too few can cause in libcurl, under other
  // names.
  static bool MayLackDescriptors(CURLcode code) {
    return code == CURLE_COULDNT_CONNECT ||
           code == CURLE_COULDNT_RESOLVE_HOST ||
           code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_OUT_OF_MEMORY ||
           code == CURLE_FAILED_INIT;
  }

  // A failure that trying again may mend: the connection, not the link.
  static bool IsTransient(const Transfer* transfer, CURLcode code) {
    if (transfer->watch.expired) return true;
    switch (code) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_OPERATION_TIMEDOUT:
      case CURLE_GOT_NOTHING:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        return true;
      default:
        return false;
    }
  }

  // The wait before the next try: 1 s, then twice as long each time.
  static Clock::duration Backoff(const Link& link) {
    return std::chrono::seconds(1) * (1 << std::min(link.retries, 16));
  }

  // Makes the link's request again after `delay`, when it has tries left.
  bool Retry(size_t index, Clock::duration delay) {
    Link& link = links_[index];
    if (link.retries >= options_.retries) return false;
    ++link.retries;
    link.again = true;
    retries_.emplace(Clock::now() + delay, index);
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
      std::string cannot = Aim(index);
      if (cannot.empty()) {
        Enqueue(index);
        return;
      }
      link.url = std::move(from);  // the failure is told where it came from
      Dead(index, "bad Location: " + cannot);
      return;
    }
    if (status == 429 || (status == 503 && response.has_retry_after)) {
      std::optional<long> delay =
          response.has_retry_after
              ? RetryDelay(response.retry_after, std::time(nullptr))
              : std::nullopt;
      if (delay && *delay <= kMaxRetryDelaySeconds &&
          Retry(index, std::chrono::seconds(*delay))) {
        return;
      }
      // A 503 whose Retry-After is no delay is taken as one without.
      if (status == 429 || delay) {
        Unverified(index, "rate limited");
        return;
      }
    }
    AnswerMeaning meaning = options_.policy.Meaning(host.policy, status);
    if ((status == 502 || status == 503 || status == 504) &&
        meaning != AnswerMeaning::kOk && Retry(index, Backoff(link))) {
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

  std::string FailureReason(const Transfer* transfer, CURLcode code) const {
    return CurlFailureReason(transfer->easy, code, transfer->error,
                             transfer->watch, options_.timeout_seconds,
                             transfer->response.status != 0);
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

  CurlHeaderLists headers_;
  std::map<const HostPolicy*, curl_slist*> host_headers_;
  CURLM* multi_ = nullptr;
  std::deque<Transfer> transfers_;
  std::vector<Transfer*> idle_;
  std::vector<Transfer*> answered_;
  std::vector<Link> links_;
  std::unordered_map<std::string, Host> hosts_;
  std::deque<Host*> runnable_;  // hosts with waiting links and room
  std::multimap<Clock::time_point, size_t> retries_;
  size_t finished_ = 0;
  size_t dead_ = 0;
  bool out_of_descriptors_ = false;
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

#include "web/transfer_pool.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "web/curl_request.h"
#include "web/descriptors.h"
#include "web/gzip_decoder.h"

namespace web {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr int kMaxConnections = 512;
// Descriptors left to the rest of the process (files, libcurl's own wake-up
// pair), and what one request in flight may hold at once: its socket, and a
// second while both address families are tried or the pair of a name
// lookup's thread.
constexpr size_t kReservedDescriptors = 16;
constexpr size_t kDescriptorsPerRequest = 3;

// The failures that a descriptor too few can cause in libcurl, under other
// names.
bool MayLackDescriptors(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_OUT_OF_MEMORY ||
         code == CURLE_FAILED_INIT;
}

// A failure that trying again may mend: the connection, not the request.
bool IsTransient(CURLcode code, const TlsHandshakeWatch& watch) {
  if (watch.expired) return true;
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

}  // namespace

std::optional<long> RetryAfterSeconds(const ResponseHead& head) {
  if (!head.has_retry_after) return std::nullopt;
  return RetryDelay(head.retry_after, std::time(nullptr));
}

std::optional<Clock::duration> RetryAfterWait(const ResponseHead& head) {
  std::optional<long> delay = RetryAfterSeconds(head);
  if (!delay || *delay > kMaxRetryAfterSeconds) return std::nullopt;
  return std::chrono::seconds(*delay);
}

Clock::duration Backoff(Clock::duration first, int retry) {
  return first * (1 << std::clamp(retry - 1, 0, 16));
}

namespace {

// One request in flight, with its easy handle; kept for the next one.
struct Slot {
  CURL* easy = nullptr;
  bool active = false;
  TransferRequest request;
  ResponseHead head;
  TlsHandshakeWatch watch;
  char error[CURL_ERROR_SIZE] = {};
  std::string body;
  bool too_large = false;
  bool ended_at_head = false;  // BodyUse::kPage: a redirect's head
  std::optional<GzipDecoder> gunzip;
  const char* abort_reason = nullptr;  // static text, set in callbacks
  bool out_of_descriptors = false;     // a socket could not be made for it
  BodyUse body_use = BodyUse::kWhole;
  // Where the header callback leaves a BodyUse::kHeadOnly transfer once its
  // head is complete, for the loop to end it without waiting for the body.
  std::vector<Slot*>* answered = nullptr;
};

// libcurl calls back from C: whatever a callback does must not throw out of
// it, so each one runs its work here and answers 0 for a throw (an
// allocation that fails), which makes libcurl abort the transfer.
template <typename Work>
size_t Guarded(Slot* slot, Work work) {
  try {
    return work();
  } catch (...) {
    slot->abort_reason = "out of memory";
    return 0;
  }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Slot* slot = static_cast<Slot*>(user);
  size_t length = size * count;
  return Guarded(slot, [&]() -> size_t {
    const ResponseHead& head = slot->head;
    if (!ReadHeaderLine(std::string_view(data, length), &slot->head)) {
      return length;
    }
    if (slot->body_use == BodyUse::kHeadOnly) {
      slot->answered->push_back(slot);
    } else if (slot->body_use == BodyUse::kPage && IsRedirect(head.status) &&
               (head.has_location || head.status <= 303)) {
      // A redirect's body is of no use; stopping here closes it.
      slot->ended_at_head = true;
      return 0;
    }
    return length;
  });
}

// Any count other than `length` fails the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Slot* slot = static_cast<Slot*>(user);
  size_t length = size * count;
  switch (slot->body_use) {
    case BodyUse::kHeadOnly: {
      const ResponseHead& head = slot->head;
      return head.content_length >= 0 && static_cast<unsigned long long>(
                                             head.content_length) == length
                 ? length
                 : 0;
    }
    case BodyUse::kWhole:
      if (slot->body.size() + length > kMaxBodyBytes) {
        slot->too_large = true;
        return 0;
      }
      break;
    case BodyUse::kPage:
      if (slot->head.gzip) {
        return Guarded(slot, [&]() -> size_t {
          if (!slot->gunzip) slot->gunzip.emplace(kMaxBodyBytes);
          GzipDecoder::Result result =
              slot->gunzip->Feed(std::string_view(data, length), &slot->body);
          return result == GzipDecoder::Result::kOk ? length : 0;
        });
      }
      if (length > kMaxBodyBytes - slot->body.size()) return 0;
      break;
  }
  try {
    slot->body.append(data, length);
  } catch (...) {
    if (slot->body_use == BodyUse::kWhole) {
      slot->too_large = true;
    } else {
      slot->abort_reason = "out of memory";
    }
    return 0;
  }
  return length;
}

// libcurl's socket, made close-on-exec, and a failure for want of a
// descriptor told apart from the refused connection that libcurl reports.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC,
                            address->protocol);
  if (fd == CURL_SOCKET_BAD && (errno == EMFILE || errno == ENFILE)) {
    static_cast<Slot*>(user)->out_of_descriptors = true;
  }
  return fd;
}

// The requests of one TransferRequest::group, and its share of the slots.
struct Group {
  int in_flight = 0;
  int limit = 1;
  std::deque<TransferRequest> waiting;
  bool runnable = false;  // queued in Impl::runnable
};

}  // namespace

struct TransferPool::Impl {
  explicit Impl(TransferPoolOptions given) : options(std::move(given)) {
    options.slots = std::max(1, options.slots);
  }

  ~Impl() {
    for (Slot& slot : slots) {
      if (slot.active) curl_multi_remove_handle(multi, slot.easy);
      curl_easy_cleanup(slot.easy);
    }
    if (multi != nullptr) curl_multi_cleanup(multi);
    for (curl_slist* list : header_sets) curl_slist_free_all(list);
  }

  // Fewer slots, and no more connections open than those in flight can be
  // sure of, where the open-file limit would not hold them, rather than
  // requests failing for want of a socket.
  void FitDescriptors() {
    size_t usable = DescriptorsLeft();
    usable = usable > kReservedDescriptors ? usable - kReservedDescriptors : 0;
    size_t jobs = static_cast<size_t>(options.slots);
    // Room for several connections per request in flight, so that a busy
    // host's do not push out the others', within a few hundred descriptors.
    size_t connections = std::max(
        jobs, std::min(jobs * 4, static_cast<size_t>(kMaxConnections)));
    if (jobs * kDescriptorsPerRequest > usable ||
        connections + jobs * (kDescriptorsPerRequest - 1) > usable) {
      jobs = std::max<size_t>(1, usable / kDescriptorsPerRequest);
      options.slots = static_cast<int>(jobs);
      connections =
          std::max(jobs, usable - jobs * (kDescriptorsPerRequest - 1));
      curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS,
                        static_cast<long>(connections));
    }
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS,
                      static_cast<long>(connections));
  }

  // An idle slot, its handle made when there is none; null when libcurl
  // cannot make one.
  Slot* IdleSlot() {
    if (!idle.empty()) {
      Slot* slot = idle.back();
      idle.pop_back();
      return slot;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return nullptr;
    Slot& slot = slots.emplace_back();
    slot.easy = easy;
    slot.body_use = options.body;
    slot.answered = &answered;
    SetUpCurlHandle(easy, common_headers);
    if (options.timeout_seconds > 0) {
      // At least a millisecond: libcurl takes 0 for no limit.
      curl_easy_setopt(
          easy, CURLOPT_TIMEOUT_MS,
          std::max(1L, static_cast<long>(options.timeout_seconds * 1000)));
    }
    // A whole body is read here, so libcurl may decode it.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING,
                     options.body == BodyUse::kWhole ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &slot);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &slot);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &slot);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, slot.error);
    if (options.fit_descriptors) {
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &slot);
    }
    if (!options.user_agent.empty()) {
      curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
    }
    return &slot;
  }

  void Enqueue(TransferRequest request) {
    auto [it, added] = groups.try_emplace(request.group);
    Group& group = it->second;
    group.limit = std::max(1, request.group_limit);
    group.waiting.push_back(std::move(request));
    MarkRunnable(&group);
  }

  void MarkRunnable(Group* group) {
    if (group->runnable || group->waiting.empty() ||
        group->in_flight >= group->limit) {
      return;
    }
    group->runnable = true;
    runnable.push_back(group);
  }

  bool HasRoom() const { return in_flight < options.slots; }

  // Starts requests while there is room, one group after the other.
  void Launch(std::vector<TransferResult>* ended) {
    while (HasRoom() && !runnable.empty()) {
      Group* group = runnable.front();
      runnable.pop_front();
      group->runnable = false;
      TransferRequest request = std::move(group->waiting.front());
      group->waiting.pop_front();
      Slot* slot = IdleSlot();
      if (slot == nullptr) {
        TransferResult result;
        result.job = request.job;
        result.outcome = base::Status::Error(kCannotStartClient,
                                             TransferFault::kCannotStart);
        ended->push_back(std::move(result));
      } else {
        Begin(slot, std::move(request), group);
      }
      MarkRunnable(group);
    }
  }

  void Begin(Slot* slot, TransferRequest request, Group* group) {
    slot->request = std::move(request);
    slot->active = true;
    slot->head = ResponseHead();
    slot->watch = TlsHandshakeWatch();
    slot->error[0] = '\0';
    slot->body.clear();
    slot->too_large = false;
    slot->ended_at_head = false;
    slot->gunzip.reset();
    slot->abort_reason = nullptr;
    slot->out_of_descriptors = false;
    const TransferRequest& sent = slot->request;
    CURL* easy = slot->easy;
    SetUpCurlRequest(easy, sent.url, sent.proxy, sent.referer);
    size_t set = static_cast<size_t>(std::max(0, sent.headers));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER,
                     set > 0 && set <= header_sets.size()
                         ? header_sets[set - 1]
                         : common_headers.request());
    if (sent.post != nullptr) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, sent.post->data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(sent.post->size()));
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT,
                     sent.fresh_connection ? 1L : 0L);
    bool https = sent.url.scheme == "https";
    // Over TLS a request waits for a connection of its host that may turn
    // out to multiplex rather than opening its own; in clear text the
    // connections speak HTTP/1.1, and waiting would only line them up.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT,
                     https && options.slots > 1 ? 1L : 0L);
    bool tls = https ||
               (!sent.proxy.direct &&
                base::EqualsLowerAscii(
                    std::string_view(sent.proxy.proxy).substr(0, 6), "https:"));
    if (tls) {
      WatchTlsHandshake(easy, &slot->watch);
    } else {
      // No handshake to watch: the watch's debug output and progress calls
      // would only cost time.
      curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    }
    ++group->in_flight;
    ++in_flight;
    curl_multi_add_handle(multi, easy);
  }

  // Ends the transfer of `slot` and tells how it went.
  void Finish(Slot* slot, CURLcode code, std::vector<TransferResult>* ended) {
    curl_multi_remove_handle(multi, slot->easy);
    slot->active = false;
    idle.push_back(slot);
    --in_flight;
    auto group = groups.find(slot->request.group);
    if (group != groups.end()) {
      --group->second.in_flight;
      MarkRunnable(&group->second);
    }
    TransferResult result;
    result.job = slot->request.job;
    result.head = std::move(slot->head);
    result.redirect = slot->ended_at_head;
    bool as_planned =
        slot->ended_at_head ||
        (options.body == BodyUse::kHeadOnly && result.head.headers_done) ||
        (code == CURLE_OK && (!slot->gunzip || slot->gunzip->Finished()));
    if (!as_planned) {
      std::string reason = code == CURLE_OK
                               ? std::string("truncated gzip body")
                               : Scrubbed(slot, Reason(slot, code));
      std::optional<TransferFault> fault = Fault(slot, result.head, code);
      result.outcome = fault ? base::Status::Error(std::move(reason), *fault)
                             : base::Status::Error(std::move(reason));
    }
    result.body = std::move(slot->body);
    slot->body = std::string();
    slot->gunzip.reset();
    ended->push_back(std::move(result));
  }

  // The kind of a failed transfer, when it is one that callers tell apart.
  std::optional<TransferFault> Fault(const Slot* slot, const ResponseHead& head,
                                     CURLcode code) const {
    if (head.headers_done) {
      if (slot->too_large) return TransferFault::kBodyTooLarge;
      return std::nullopt;
    }
    if (options.fit_descriptors &&
        (slot->out_of_descriptors ||
         (MayLackDescriptors(code) && OutOfDescriptors()))) {
      return TransferFault::kOutOfDescriptors;
    }
    if (IsTransient(code, slot->watch)) return TransferFault::kTransient;
    return std::nullopt;
  }

  std::string Reason(const Slot* slot, CURLcode code) const {
    if (options.words == FailureWords::kTools) {
      return CurlFailureReason(slot->easy, code, slot->error, slot->watch,
                               options.timeout_seconds, slot->head.status != 0);
    }
    if (slot->abort_reason != nullptr) return slot->abort_reason;
    if (slot->watch.expired) return "TLS handshake timeout";
    std::string_view text(slot->error);
    text = base::TrimAscii(text, " \t\r\n");
    if (text.empty()) text = curl_easy_strerror(code);
    return std::string(text);
  }

  // libcurl's text may quote the request's URL and its proxy.
  static std::string Scrubbed(const Slot* slot, std::string reason) {
    return ScrubCredentials(
        ScrubCredentials(std::move(reason), slot->request.url),
        slot->request.proxy.proxy);
  }

  bool Run(std::chrono::milliseconds wait, std::vector<TransferResult>* ended) {
    if (multi == nullptr) return false;
    Clock::time_point deadline = Clock::now() + wait;
    size_t before = ended->size();
    for (;;) {
      Clock::time_point now = Clock::now();
      while (!delayed.empty() && delayed.begin()->first <= now) {
        Enqueue(std::move(delayed.begin()->second));
        delayed.erase(delayed.begin());
      }
      Launch(ended);
      if (in_flight == 0 && runnable.empty() && delayed.empty()) {
        return ended->size() > before;
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Slot* slot = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
        Finish(slot, message->data.result, ended);
      }
      // Those whose head is in but whose body is still coming.
      std::vector<Slot*> heads;
      heads.swap(answered);
      for (Slot* slot : heads) {
        if (slot->active) Finish(slot, CURLE_OK, ended);
      }
      now = Clock::now();
      if (ended->size() > before || now >= deadline) return true;
      if (HasRoom() && !runnable.empty()) continue;
      Clock::time_point until = std::min(deadline, now + kPollInterval);
      if (!delayed.empty()) until = std::min(until, delayed.begin()->first);
      auto timeout = std::chrono::ceil<std::chrono::milliseconds>(until - now);
      curl_multi_poll(multi, nullptr, 0,
                      static_cast<int>(std::max<long>(0, timeout.count())),
                      nullptr);
    }
  }

  TransferPoolOptions options;
  CurlHeaderLists common_headers;
  std::vector<curl_slist*> header_sets;
  CURLM* multi = nullptr;
  std::deque<Slot> slots;
  std::vector<Slot*> idle;
  std::vector<Slot*> answered;
  std::unordered_map<std::string, Group> groups;
  std::deque<Group*> runnable;  // groups with requests waiting and room
  std::multimap<Clock::time_point, TransferRequest> delayed;
  int in_flight = 0;
};

TransferPool::TransferPool(TransferPoolOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

TransferPool::~TransferPool() = default;

base::Status TransferPool::Start() {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK || !impl_->common_headers.ok()) {
    return base::Status::Error(kCannotStartClient);
  }
  if (impl_->multi == nullptr) {
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) return base::Status::Error(kCannotStartClient);
    curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    if (impl_->options.fit_descriptors) impl_->FitDescriptors();
  }
  return base::Status::Ok();
}

base::Status TransferPool::AddHeaders(const std::vector<std::string>& lines,
                                      int* set) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return base::Status::Error(kCannotStartClient);
    }
    list = longer;
  }
  impl_->header_sets.push_back(list);
  *set = static_cast<int>(impl_->header_sets.size());
  return base::Status::Ok();
}

void TransferPool::Submit(TransferRequest request) {
  impl_->Enqueue(std::move(request));
}

void TransferPool::SubmitAfter(Clock::duration delay, TransferRequest request) {
  impl_->delayed.emplace(Clock::now() + delay, std::move(request));
}

bool TransferPool::Run(std::chrono::milliseconds wait,
                       std::vector<TransferResult>* ended) {
  return impl_->Run(wait, ended);
}

std::vector<uint64_t> TransferPool::Withdraw() {
  std::vector<uint64_t> jobs;
  for (auto& [name, group] : impl_->groups) {
    for (const TransferRequest& request : group.waiting) {
      jobs.push_back(request.job);
    }
    group.waiting.clear();
  }
  impl_->runnable.clear();
  for (auto& [name, group] : impl_->groups) group.runnable = false;
  for (const auto& [when, request] : impl_->delayed) {
    jobs.push_back(request.job);
  }
  impl_->delayed.clear();
  return jobs;
}

size_t TransferPool::pending() const {
  size_t count = static_cast<size_t>(impl_->in_flight) + impl_->delayed.size();
  for (const auto& [name, group] : impl_->groups) {
    count += group.waiting.size();
  }
  return count;
}

}  // namespace web

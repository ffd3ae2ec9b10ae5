/*
 * Asks the hosts' APIs about the repositories that a list's entries name and turns the answers
 * into problems and counts in the report. CheckReposRule reduces the entries to distinct
 * repositories, and ReposCheck then settles each from the cache or by requests. Answers, settled
 * marks and requests refer to a repository by its index in that one vector, which ties the steps
 * together. Only after Run has succeeded are the answers read: JudgeRepository judges them once
 * per naming entry, while the counts go by repository. What could not be learned ends as one
 * warning for each host and reason.
 */
#include "vet/network/repos_rule.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "base/str_cat.h"
#include "row/code_hosts.h"
#include "row/repository.h"
#include "row/target.h"
#include "vet/network/forge_query.h"
#include "vet/rules/entry_rules.h"
#include "web/api_client.h"
#include "web/link_policy.h"
#include "web/url.h"

namespace vet {
namespace {

using State = RepoAnswer::State;
using std::chrono::milliseconds;

constexpr std::time_t kSecondsADay = 86400;
constexpr auto kProgressInterval = milliseconds(100);

RepoFinding Finding(RepoRule rule, Severity severity, std::string message) {
  return RepoFinding{rule, severity, std::move(message)};
}

// "HH:MM" of `when` in UTC.
std::string ClockTime(std::time_t when) {
  // gmtime_r writes to this local struct, where gmtime would share a static one between callers.
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", parts.tm_hour, parts.tm_min);
  return text;
}

// Only a count of 1 takes the singular, so 0 gives "0 repositories".
std::string CountedRepositories(size_t count) {
  return std::to_string(count) + (count == 1 ? " repository" : " repositories");
}

// One run of the check over the distinct repositories of the list, on all
// their hosts at once.
class ReposCheck {
 public:
  // The hosts, options and progress callback are kept as references and the code host as a view,
  // so the caller's objects must outlive this one. Members are initialized in the order of their
  // declaration: repos_ has to stay ahead of answers_ and settled_, and hosts_ ahead of states_,
  // since their sizes are taken from them.
  ReposCheck(const std::vector<RepoHost>& hosts, std::string_view code_host,
             const ReposRunOptions& options,
             const std::function<void(const ReposProgress&)>& progress,
             std::vector<HostedRepository> repos)
      : hosts_(hosts),
        code_host_(code_host),
        options_(options),
        progress_(progress),
        repos_(std::move(repos)),
        answers_(repos_.size()),
        settled_(repos_.size(), false),
        states_(hosts_.size()) {}

  // Fails only when a needed token is missing, the client does not start or a token is refused.
  // Repositories that could not be checked do not fail the run; they are left as unknown with a
  // reason.
  base::Status Run() {
    // For each host, the indices into repos_ that the cache could not answer.
    std::vector<std::vector<size_t>> ask(hosts_.size());
    for (size_t i = 0; i < repos_.size(); ++i) {
      const RepoAnswer* cached = options_.cache != nullptr
                                     ? options_.cache->FindRepo(repos_[i].key)
                                     : nullptr;
      if (cached != nullptr) {
        // Settle and not Found, since Found would write the answer back to the cache it came from.
        Settle(i, *cached);
      } else {
        ask[repos_[i].host].push_back(i);
      }
    }
    // Reported before any request, so the progress starts with what the cache has settled.
    Report();

    web::ApiOptions client_options;
    for (size_t host = 0; host < hosts_.size(); ++host) {
      // A host with nothing left to ask needs no token and gets no site, so a run answered by the
      // cache works without tokens.
      if (ask[host].empty()) continue;
      HostState& state = states_[host];
      if (base::Status token = FindToken(host, &state); !token.ok()) {
        return token;
      }
      // Sites are numbered among the hosts that have questions, not among all hosts: if only hosts
      // 0 and 2 have some, they get sites 0 and 1. Requests must therefore use state.site and not
      // the host's index.
      state.site = static_cast<int>(client_options.sites.size());
      row::HostKind kind = hosts_[host].kind;
      // The in_flight value goes by the kind of host, so the REST requests that follow up a GitLab
      // query run under options_.in_flight too.
      client_options.sites.push_back(
          {.address = hosts_[host].api,
           .token = state.token,
           .authorization = kind == row::HostKind::kGithub   ? "bearer"
                            : kind == row::HostKind::kGitlab ? "Bearer"
                                                             : "token",
           .in_flight =
               IsRest(kind) ? options_.rest_in_flight : options_.in_flight});
    }
    // Nothing is left to ask, so no client is made.
    if (client_options.sites.empty()) return base::Status::Ok();
    client_options.timeout_seconds = options_.timeout_seconds;
    client_options.backoff = options_.backoff;
    client_options.env = options_.env;
    client_ = std::make_unique<web::ApiClient>(std::move(client_options));
    if (base::Status started = client_->Start(); !started.ok()) {
      return started;
    }
    // The first requests of every host are queued before the loop below, which lets the hosts be
    // worked on side by side.
    for (size_t host = 0; host < hosts_.size(); ++host) {
      if (!ask[host].empty()) Ask(host, ask[host]);
    }
    std::vector<web::ApiAnswer> done;
    while (client_->Run(kProgressInterval, &done)) {
      // Take may queue more work, such as halves of a batch or follow-ups, which later rounds of
      // this loop pick up.
      for (const web::ApiAnswer& answer : done) Take(answer);
      done.clear();
      // A refused token ends the run for all hosts, even if others were answering.
      if (!refused_.empty()) {
        return base::Status::Error(refused_, ReposFault::kTokenRefused);
      }
      // Runs after the whole round is taken, so answers that came in along with the one that hit
      // the limit are still used. What the client hands back from Withdraw is given up under the
      // host's reason. The withdrawn flag makes this happen once for a host, which suffices
      // because splits and follow-ups are not sent after stop_reason is set.
      for (size_t host = 0; host < hosts_.size(); ++host) {
        HostState& state = states_[host];
        if (state.stop_reason.empty() || state.withdrawn) continue;
        state.withdrawn = true;
        for (uint64_t id : client_->Withdraw(state.site)) {
          GiveUp(requests_[id].repos, state.stop_reason);
        }
      }
      Report();
    }
    return base::Status::Ok();
  }

  // In the order of the repositories passed to the constructor, and to be read once Run has
  // succeeded.
  const std::vector<RepoAnswer>& answers() const { return answers_; }
  // The unknown repositories by host and reason.
  const std::map<std::pair<size_t, std::string>, size_t>& unknown() const {
    return unknown_;
  }

 private:
  // The form of one request, not of its host: a GitLab host gets kGitlab batches first and kRest
  // requests for what these leave open.
  enum class Kind { kGithub, kGitlab, kRest };
  struct Request {
    size_t host = 0;
    Kind kind = Kind::kGithub;
    // Indices into repos_, in the order asked. Position k here belongs to position k of the parsed
    // answers; a kRest request holds just one.
    std::vector<size_t> repos;
    bool half = false;  // a half of a GitHub batch that failed
  };
  struct HostState {
    // Stays -1 for a host that nothing is asked of.
    int site = -1;
    std::string token;
    std::string variable;  // where the token came from
    // Empty while the host may be asked. The first limit met sets it and later ones do not replace
    // it.
    std::string stop_reason;
    bool withdrawn = false;
  };

  static bool IsRest(row::HostKind kind) {
    return kind == row::HostKind::kForgejo || kind == row::HostKind::kGitea;
  }

  // The token from the options is used for the code host only, so it is not sent to other hosts.
  // Otherwise the first variable with a value wins, in the order listed, and one set to the empty
  // string counts as unset.
  base::Status FindToken(size_t host, HostState* state) const {
    const RepoHost& known = hosts_[host];
    if (known.host == code_host_ && !options_.token.empty()) {
      state->token = options_.token;
      state->variable = options_.token_variable;
      return base::Status::Ok();
    }
    for (const std::string& variable : known.token_variables) {
      if (std::string value = options_.env(variable.c_str()); !value.empty()) {
        state->token = std::move(value);
        state->variable = variable;
        return base::Status::Ok();
      }
    }
    // Other kinds of host are asked without a token; GitHub is the one that cannot do without.
    if (known.kind != row::HostKind::kGithub) return base::Status::Ok();
    if (known.token_variables.empty()) {
      return base::Status::Error("-repos needs a token for " + known.host +
                                     "; name its variable in token_env",
                                 ReposFault::kNoToken);
    }
    return base::Status::Error(
        "-repos needs a token in " + known.token_variables.front(),
        ReposFault::kNoToken);
  }

  // The first requests about `ask`, all on `host`.
  void Ask(size_t host, const std::vector<size_t>& ask) {
    row::HostKind kind = hosts_[host].kind;
    if (IsRest(kind)) {
      for (size_t i : ask) Get(host, i);
      return;
    }
    // At least 1 in both cases, because a batch of 0 would keep the loop below from advancing.
    size_t batch = kind == row::HostKind::kGitlab
                       ? std::clamp<size_t>(options_.gitlab_batch, 1,
                                            kGitlabPathsPerRequest)
                       : std::max<size_t>(1, options_.batch);
    // Five repositories in batches of 2 give the ranges 0 to 2, 2 to 4 and 4 to 5, the ends
    // excluded.
    for (size_t first = 0; first < ask.size(); first += batch) {
      size_t last = std::min(ask.size(), first + batch);
      Post(host, std::vector<size_t>(ask.begin() + static_cast<long>(first),
                                     ask.begin() + static_cast<long>(last)));
    }
  }

  // Posts the query about `batch`, a half of a batch that failed when
  // `half`.
  void Post(size_t host, std::vector<size_t> batch, bool half = false) {
    // The id sent to the client is the size of requests_ before the request is added, and so the
    // position it will have. Nothing else may be added between the client call and the push_back,
    // or Take would look up the wrong request.
    Request request;
    request.host = host;
    request.half = half;
    if (hosts_[host].kind == row::HostKind::kGitlab) {
      request.kind = Kind::kGitlab;
      std::vector<std::string> paths;
      paths.reserve(batch.size());
      for (size_t i : batch) paths.push_back(repos_[i].path);
      client_->Post(requests_.size(), GitlabProjectsRequestBody(paths),
                    states_[host].site, "/api/graphql");
    } else {
      std::vector<RepoName> names;
      names.reserve(batch.size());
      for (size_t i : batch) {
        // Splits "acme/tool" into "acme" and "tool". The path must hold a slash: without one, both
        // parts would be the whole path.
        size_t slash = repos_[i].path.find('/');
        names.push_back(RepoName{repos_[i].path.substr(0, slash),
                                 repos_[i].path.substr(slash + 1)});
      }
      client_->Post(requests_.size(), ReposRequestBody(names),
                    states_[host].site);
    }
    // Moved only now, since the loops above still read the batch.
    request.repos = std::move(batch);
    requests_.push_back(std::move(request));
  }

  // Asks about one repository over REST.
  void Get(size_t host, size_t index) {
    Request request;
    request.host = host;
    request.kind = Kind::kRest;
    request.repos = {index};
    client_->Get(requests_.size(), RestPath(host, index), states_[host].site);
    requests_.push_back(std::move(request));
  }

  // Also used by TakeRest to rebuild the address that was asked, so it must give the same path for
  // the same repository each time.
  std::string RestPath(size_t host, size_t index) const {
    return hosts_[host].kind == row::HostKind::kGitlab
               ? GitlabProjectPath(repos_[index].path)
               : ForgejoRepositoryPath(repos_[index].path);
  }

  void Take(const web::ApiAnswer& answer) {
    // A copy: a split or a follow-up adds to requests_.
    Request request = requests_[answer.id];
    HostState& state = states_[request.host];
    // Only a token that was really sent can end the run. A refusal without one goes on to the
    // handlers below and counts as a failure of that request alone.
    if (answer.outcome.code<web::ApiFault>() == web::ApiFault::kTokenRefused &&
        !state.token.empty()) {
      // The first refusal is kept. The repositories of the request stay unsettled, which does not
      // matter as Run returns an error.
      if (refused_.empty()) {
        refused_ = "the API refused the token in " + state.variable + ": " +
                   answer.outcome.message();
      }
      return;
    }
    // Goes by the request's kind, since a GitLab host has answers of two forms.
    switch (request.kind) {
      case Kind::kGithub:
        TakeGithub(request, answer);
        return;
      case Kind::kGitlab:
        TakeGitlab(request, answer);
        return;
      case Kind::kRest:
        TakeRest(request, answer);
        return;
    }
  }

  void TakeGithub(const Request& request, const web::ApiAnswer& answer) {
    const std::vector<size_t>& batch = request.repos;
    std::string& stop_reason = states_[request.host].stop_reason;
    // The answer that uses up the quota may itself be good. The host is stopped from here on, but
    // a readable body is still taken below.
    bool spent = answer.rate_limit_remaining == 0;
    std::string limit = spent ? QuotaReason(answer.rate_limit_reset) : "";
    if (spent && stop_reason.empty()) stop_reason = limit;

    std::string failure = answer.outcome.message();
    // A gateway's failure, which the client has asked again already, is the
    // API's, not the query's: halves would only fail alike.
    bool splittable =
        answer.status >= 500 && !web::IsGatewayFailure(answer.status);
    if (answer.outcome.ok()) {
      std::vector<RepoAnswer> parsed;
      base::Status read = ReadReposAnswer(answer.body, batch.size(), &parsed);
      if (read.ok()) {
        // One alias that could not be read costs only its own repository; its neighbours in the
        // batch are still found.
        for (size_t k = 0; k < batch.size(); ++k) {
          if (parsed[k].state == State::kUnknown) {
            GiveUp({batch[k]}, parsed[k].reason);
          } else {
            Found(batch[k], parsed[k]);
          }
        }
        return;
      }
      // The request went through but its body gave no data, so the query itself may be at fault
      // and smaller halves may succeed.
      failure = read.message();
      // A rate limit can also be told in the body of an answer whose request succeeded, where the
      // outcome shows nothing. It is handled as a spent quota, which rules out a split.
      if (read.code<ReposAnswerFault>() == ReposAnswerFault::kRateLimited &&
          !spent) {
        spent = true;
        limit = QuotaReason(answer.rate_limit_reset);
        if (stop_reason.empty()) stop_reason = limit;
      }
      splittable = true;
    }
    // The client can report a limit although the remaining quota is not 0 or not given; the
    // failure text then has to serve as the reason.
    if (RateLimited(answer)) {
      std::string reason = spent ? limit : "rate limited: " + failure;
      if (stop_reason.empty()) stop_reason = reason;
      GiveUp(batch, reason);
      return;
    }
    if (spent) {
      GiveUp(batch, limit);
      return;
    }
    // Once: a half that fails again is given up, so that an API that fails
    // every query costs a request or two for each batch, not one for each
    // repository.
    if (splittable && !request.half && batch.size() > 1 &&
        stop_reason.empty()) {
      // An odd batch gives the larger part to the second half: 5 becomes 2 and 3. Both are posted
      // with half set, so neither is split again.
      size_t half = batch.size() / 2;
      Post(request.host,
           std::vector<size_t>(batch.begin(),
                               batch.begin() + static_cast<long>(half)),
           true);
      Post(request.host,
           std::vector<size_t>(batch.begin() + static_cast<long>(half),
                               batch.end()),
           true);
      return;
    }
    GiveUp(batch, failure);
  }

  static bool RateLimited(const web::ApiAnswer& answer) {
    return answer.outcome.code<web::ApiFault>() == web::ApiFault::kRateLimited;
  }

  // A failure of a GitLab or REST request: a limit stops its host.
  void Failed(const Request& request, const web::ApiAnswer& answer,
              const std::string& failure) {
    std::string& stop_reason = states_[request.host].stop_reason;
    // Either sign of a limit stops the host, so that Run withdraws its waiting requests. Another
    // failure costs only the repositories of this request.
    if (RateLimited(answer) || answer.rate_limit_remaining == 0) {
      std::string reason = answer.rate_limit_remaining == 0
                               ? QuotaReason(answer.rate_limit_reset)
                               : "rate limited: " + failure;
      if (stop_reason.empty()) stop_reason = reason;
      GiveUp(request.repos, reason);
      return;
    }
    GiveUp(request.repos, failure);
  }

  void TakeGitlab(const Request& request, const web::ApiAnswer& answer) {
    std::string failure = answer.outcome.message();
    if (answer.outcome.ok()) {
      // Rebuilt in the order of request.repos, so that parsed[k] below speaks of request.repos[k].
      std::vector<std::string> paths;
      for (size_t i : request.repos) paths.push_back(repos_[i].path);
      std::vector<RepoAnswer> parsed;
      base::Status read = ReadGitlabProjectsAnswer(answer.body, paths, &parsed);
      if (read.ok()) {
        for (size_t k = 0; k < request.repos.size(); ++k) {
          if (parsed[k].state == State::kUnknown) {
            // Gone, moved or hidden: the project's own address tells.
            if (states_[request.host].stop_reason.empty()) {
              // Adds to requests_ and may move its elements. The request read here is the copy
              // made in Take, so the loop can go on.
              Get(request.host, request.repos[k]);
            } else {
              // A stopped host gets no new requests, as Run withdraws from it only once.
              GiveUp({request.repos[k]}, states_[request.host].stop_reason);
            }
          } else {
            Found(request.repos[k], parsed[k]);
          }
        }
        return;
      }
      failure = read.message();
    }
    Failed(request, answer, failure);
  }

  void TakeRest(const Request& request, const web::ApiAnswer& answer) {
    size_t index = request.repos.front();
    row::HostKind kind = hosts_[request.host].kind;
    RepoAnswer read;
    if (answer.outcome.ok()) {
      if (base::Status ok = ReadRestRepositoryAnswer(answer.body, kind, &read);
          !ok.ok()) {
        // A body that cannot be read leaves just this repository unknown and does not stop the
        // host.
        GiveUp({index}, ok.message());
        return;
      }
      Found(index, read);
      return;
    }
    // Not a failure but an answer: it is settled as gone and kept in the cache like a found one.
    if (answer.status == 404) {
      read.state = State::kGone;
      Found(index, read);
      return;
    }
    if (!answer.location.empty()) {  // a redirect
      std::string request_url =
          hosts_[request.host].api + RestPath(request.host, index);
      std::optional<std::string> moved = MovedRepositoryOf(
          answer.location, request_url, hosts_[request.host].api, kind);
      if (moved) {
        // A redirect tells the new name and nothing else. Both dates stay empty, so
        // JudgeRepository cannot call the repository stale on this answer.
        read.state = State::kFound;
        read.name_with_owner = *moved;
        Found(index, read);
        return;
      }
    }
    // Also reached by a redirect that MovedRepositoryOf does not take for a move.
    Failed(request, answer, answer.outcome.message());
  }

  static std::string QuotaReason(long long reset) {
    // A negative reset stands for a time that is not known. A reset of 1767225600 gives "rate
    // limit, resets at 00:00 UTC".
    if (reset < 0) return "rate limit";
    return "rate limit, resets at " +
           ClockTime(static_cast<std::time_t>(reset)) + " UTC";
  }

  // Settles `index` with `answer` and keeps it in the cache.
  void Found(size_t index, const RepoAnswer& answer) {
    Settle(index, answer);
    // Only this path writes to the cache. GiveUp does not, so a repository left unknown is asked
    // about again by the next run.
    if (options_.cache != nullptr) {
      options_.cache->PutRepo(repos_[index].key, answer);
    }
  }

  void Settle(size_t index, const RepoAnswer& answer) {
    answers_[index] = answer;
    // Counted on the first settling only, so done_ cannot pass the number of repositories.
    if (!settled_[index]) ++done_;
    settled_[index] = true;
  }

  void GiveUp(const std::vector<size_t>& batch, const std::string& reason) {
    for (size_t index : batch) {
      // An answer already settled is never replaced by a failure, and no repository is counted
      // twice in unknown_.
      if (settled_[index]) continue;
      settled_[index] = true;
      ++done_;
      answers_[index] = RepoAnswer();
      answers_[index].reason = reason;
      // Equal reasons on one host add up here and become a single warning in CheckReposRule.
      ++unknown_[{repos_[index].host, reason}];
    }
  }

  void Report() {
    // The callback may be empty, and calling an empty std::function throws.
    if (progress_) progress_({done_, repos_.size()});
  }

  const std::vector<RepoHost>& hosts_;
  std::string_view code_host_;
  const ReposRunOptions& options_;
  const std::function<void(const ReposProgress&)>& progress_;
  std::vector<HostedRepository> repos_;
  std::vector<RepoAnswer> answers_;
  std::vector<bool> settled_;
  std::vector<HostState> states_;  // by host
  size_t done_ = 0;
  std::unique_ptr<web::ApiClient> client_;
  // Only grows during a run, since ids are positions in it.
  std::vector<Request> requests_;  // by id
  std::map<std::pair<size_t, std::string>, size_t> unknown_;
  // The message of the answer that refused a token; the run ends on it.
  std::string refused_;
};

}  // namespace

std::vector<RepoFinding> JudgeRepository(
    const RepoName& asked, const RepoAnswer& answer,
    std::string_view entry_name, const ReposSettings& settings,
    std::string_view code_host, std::time_t now, std::string_view allowed_as) {
  std::vector<RepoFinding> findings;
  // An unknown answer says nothing about the entry. CheckReposRule reports it from unknown()
  // instead.
  if (answer.state == State::kUnknown) return findings;
  std::string key = row::RepositoryKey(asked);
  // The allow list is matched against the name in allowed_as if there is one, and otherwise
  // against the key of the repository asked about. Both sides are lower-cased, so case does not
  // matter.
  std::string allow_key =
      allowed_as.empty() ? key : base::ToLowerAscii(allowed_as);
  auto allowed = [&](RepoRule rule) {
    for (const RepoAllow& allow : settings.allow) {
      if (allow.Allows(rule) && base::ToLowerAscii(allow.repo) == allow_key) {
        return true;
      }
    }
    return false;
  };
  // Returns null when the rule is allowed for this repository. Otherwise the pointer leads into
  // findings and holds only until the next add, which may move the vector's elements.
  auto add = [&](RepoRule rule, Severity severity, std::string message) {
    if (allowed(rule)) return static_cast<RepoFinding*>(nullptr);
    findings.push_back(Finding(rule, severity, std::move(message)));
    return &findings.back();
  };
  // Returns at once, as the other fields mean nothing for a repository that is gone.
  if (answer.state == State::kGone) {
    add(RepoRule::kGone, Severity::kError,
        "the repository does not exist, or is private");
    return findings;
  }
  if (answer.archived) {
    add(RepoRule::kArchived,
        settings.archived == RuleMode::kError ? Severity::kError
                                              : Severity::kWarning,
        "the repository is archived");
  }
  if (answer.disabled) {
    add(RepoRule::kDisabled, Severity::kError,
        "the repository is disabled by the host");
  }
  // Compared without case: an answer of "Acme/Tool" for the key "acme/tool" is no move.
  if (base::ToLowerAscii(answer.name_with_owner) != key) {
    std::string url =
        "https://" + std::string(code_host) + "/" + answer.name_with_owner;
    // The entry keeps every field but its link.
    std::string fix = "enlist -edit " + base::QuoteForShell(entry_name) +
                      " -url " + base::QuoteForShell(url);
    // The message copies the fix before the fix is moved into the finding, so this order matters.
    // An allowed move gives null and is skipped.
    if (RepoFinding* moved = add(RepoRule::kMoved, Severity::kWarning,
                                 "moved to " + url + " (fix: " + fix + ")")) {
      moved->fix = std::move(fix);
      moved->moved_to = std::move(url);
    }
  }
  if (settings.stale != RuleMode::kOff) {
    // The last commit on the default branch comes first, and the last push stands in when there is
    // no such date. With neither, staleness is not judged.
    std::optional<std::time_t> last = ParseApiTime(answer.committed_date);
    if (!last) last = ParseApiTime(answer.pushed_at);
    // Strictly more than the limit: with stale_days at 365, a commit exactly 365 days old passes.
    // One second more is reported, still as "no commit for 365 days", because the division rounds
    // down.
    if (last && now - *last > static_cast<std::time_t>(settings.stale_days) *
                                  kSecondsADay) {
      std::tm parts{};
      gmtime_r(&*last, &parts);
      char date[32];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", parts.tm_year + 1900,
                    parts.tm_mon + 1, parts.tm_mday);
      add(RepoRule::kStale,
          settings.stale == RuleMode::kError ? Severity::kError
                                             : Severity::kWarning,
          "no commit for " + std::to_string((now - *last) / kSecondsADay) +
              " days (last " + date + ")");
    }
  }
  return findings;
}

// On failure the report is left untouched, because nothing is written to it before Run has
// succeeded.
base::Status CheckReposRule(
    const list::LoadedEntries& catalogue, const ListRepositories& repositories,
    const ReposSettings& settings, const ReposRunOptions& options,
    const std::function<void(const ReposProgress&)>& progress, Report* report) {
  const std::vector<RepoHost>& hosts = repositories.hosts;
  std::string_view code_host = repositories.code_host;
  const std::vector<std::optional<HostedRepository>>& of_entries =
      repositories.of_entries;
  // The distinct repositories, and the entries that name each.
  std::vector<HostedRepository> repos;
  std::unordered_map<std::string, size_t> index_of;
  std::vector<std::pair<const list::Entry*, size_t>> named;
  // options.entries and of_entries are indexed like catalogue.entries. An empty options.entries
  // selects all entries, and an entry without a repository is passed over.
  for (size_t i = 0; i < catalogue.entries.size(); ++i) {
    if (!options.entries.empty() && !options.entries[i]) continue;
    if (!of_entries[i]) continue;
    // The index is stored only if the key is new. Entries with the keys a, b, a give two
    // repositories and the indices 0, 1, 0, so each repository is asked about once.
    auto [it, added] = index_of.try_emplace(of_entries[i]->key, repos.size());
    if (added) repos.push_back(*of_entries[i]);
    named.emplace_back(&catalogue.entries[i], it->second);
  }

  // Takes a copy of repos, since the loops below still need the vector. Its order is the same, so
  // answers() and repos share their indices.
  ReposCheck check(hosts, code_host, options, progress, repos);
  if (base::Status ran = check.Run(); !ran.ok()) return ran;

  report->repos_checked = true;
  ReposCounts& counts = report->repos;
  counts = ReposCounts();
  // Each rule is counted once per repository, however many entries name it.
  std::vector<unsigned> fired(repos.size(), 0);
  for (const auto& [entry, index] : named) {
    const HostedRepository& repo = repos[index];
    // Splits at the first slash, so a deeper path "a/b/c" becomes "a" and "b/c".
    size_t slash = repo.path.find('/');
    RepoName asked{repo.path.substr(0, slash), repo.path.substr(slash + 1)};
    // The findings are a temporary that lives as long as the loop, so their strings can be moved
    // out into the problem.
    for (RepoFinding& finding :
         JudgeRepository(asked, check.answers()[index], entry->name, settings,
                         hosts[repo.host].host, options.now, repo.key)) {
      fired[index] |= 1u << static_cast<unsigned>(finding.rule);
      Problem problem = EntryProblem(*entry, RepoRuleName(finding.rule),
                                     std::move(finding.message));
      problem.severity = finding.severity;
      problem.url = web::ShownLink(LinkOfEntry(*entry).target);
      problem.fix = std::move(finding.fix);
      problem.moved_to = std::move(finding.moved_to);
      report->problems.push_back(std::move(problem));
    }
  }
  std::vector<size_t> checked_on(hosts.size(), 0);
  for (size_t i = 0; i < repos.size(); ++i) {
    // Left out of checked and of the hosts' counts, so checked and unknown add up to the number of
    // distinct repositories.
    if (check.answers()[i].state == State::kUnknown) {
      ++counts.unknown;
      continue;
    }
    ++counts.checked;
    ++checked_on[repos[i].host];
    // Gives 0 or 1 to add. Findings that the allow list held back have set no bit, so they are not
    // counted.
    auto has = [&](RepoRule rule) {
      return (fired[i] >> static_cast<unsigned>(rule)) & 1u;
    };
    counts.archived += has(RepoRule::kArchived);
    counts.disabled += has(RepoRule::kDisabled);
    counts.gone += has(RepoRule::kGone);
    counts.moved += has(RepoRule::kMoved);
    counts.stale += has(RepoRule::kStale);
  }
  // Hosts by count, most first, only when another host than the code host
  // was checked: a list of the code host alone reads as it always has.
  bool elsewhere = false;
  for (size_t host = 0; host < hosts.size(); ++host) {
    if (checked_on[host] != 0 && hosts[host].host != code_host) {
      elsewhere = true;
    }
  }
  if (elsewhere) {
    for (size_t host = 0; host < hosts.size(); ++host) {
      if (checked_on[host] != 0) {
        counts.hosts.emplace_back(hosts[host].host, checked_on[host]);
      }
    }
    // Equal counts are ordered by host name, which keeps the output the same from run to run.
    std::stable_sort(counts.hosts.begin(), counts.hosts.end(),
                     [](const auto& a, const auto& b) {
                       return a.second != b.second ? a.second > b.second
                                                   : a.first < b.first;
                     });
  }
  // One warning for each host and reason, such as "2 repositories not checked: rate limit". A host
  // other than the code host is named after the number.
  for (const auto& [place, count] : check.unknown()) {
    const auto& [host, reason] = place;
    std::string on =
        hosts[host].host == code_host ? "" : " on " + hosts[host].host;
    Problem problem = FileProblem(
        catalog::kDataJson, "repos",
        CountedRepositories(count) + on + " not checked: " + reason);
    problem.severity = Severity::kWarning;
    report->problems.push_back(std::move(problem));
  }
  // Sorted last, once the problems of the entries and the warnings above are all in.
  SortProblems(&report->problems);
  return base::Status::Ok();
}

}  // namespace vet

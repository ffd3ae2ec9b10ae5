#include "vet/network/repos_rule.h"

#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "row/repository.h"
#include "row/target.h"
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
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", parts.tm_hour, parts.tm_min);
  return text;
}

std::string CountedRepositories(size_t count) {
  return std::to_string(count) + (count == 1 ? " repository" : " repositories");
}

// One run of the check over the distinct repositories of the list.
class ReposCheck {
 public:
  ReposCheck(const ReposSettings& settings, const ReposRunOptions& options,
             const std::function<void(const ReposProgress&)>& progress,
             std::vector<RepoName> repos)
      : settings_(settings),
        options_(options),
        progress_(progress),
        repos_(std::move(repos)),
        answers_(repos_.size()),
        settled_(repos_.size(), false) {}

  base::Status Run() {
    std::vector<size_t> ask;
    for (size_t i = 0; i < repos_.size(); ++i) {
      const RepoAnswer* cached =
          options_.cache != nullptr
              ? options_.cache->FindRepo(row::RepositoryKey(repos_[i]))
              : nullptr;
      if (cached != nullptr) {
        Settle(i, *cached);
      } else {
        ask.push_back(i);
      }
    }
    Report();
    if (ask.empty()) return base::Status::Ok();

    web::ApiOptions client_options;
    client_options.sites.push_back({.address = settings_.api,
                                    .token = options_.token,
                                    .in_flight = options_.in_flight});
    client_options.timeout_seconds = options_.timeout_seconds;
    client_options.backoff = options_.backoff;
    client_options.env = options_.env;
    client_ = std::make_unique<web::ApiClient>(std::move(client_options));
    if (base::Status started = client_->Start(); !started.ok()) {
      return started;
    }
    size_t batch = std::max<size_t>(1, options_.batch);
    for (size_t first = 0; first < ask.size(); first += batch) {
      size_t last = std::min(ask.size(), first + batch);
      Post(std::vector<size_t>(ask.begin() + static_cast<long>(first),
                               ask.begin() + static_cast<long>(last)));
    }
    std::vector<web::ApiAnswer> done;
    while (client_->Run(kProgressInterval, &done)) {
      for (const web::ApiAnswer& answer : done) Take(answer);
      done.clear();
      if (!refused_.empty()) {
        return base::Status::Error("the API refused the token in " +
                                       options_.token_variable + ": " +
                                       refused_,
                                   ReposFault::kTokenRefused);
      }
      if (!stop_reason_.empty()) {
        for (uint64_t id : client_->Withdraw()) {
          GiveUp(batches_[id], stop_reason_);
        }
      }
      Report();
    }
    return base::Status::Ok();
  }

  const std::vector<RepoAnswer>& answers() const { return answers_; }
  // The unknown repositories by reason.
  const std::map<std::string, size_t>& unknown() const { return unknown_; }

 private:
  // Posts the query about `batch`, a half of a batch that failed when
  // `half`.
  void Post(std::vector<size_t> batch, bool half = false) {
    std::vector<RepoName> names;
    names.reserve(batch.size());
    for (size_t i : batch) names.push_back(repos_[i]);
    client_->Post(batches_.size(), ReposRequestBody(names));
    batches_.push_back(std::move(batch));
    halves_.push_back(half);
  }

  void Take(const web::ApiAnswer& answer) {
    if (answer.token_refused) {
      if (refused_.empty()) refused_ = answer.failure;
      return;
    }
    // A copy: a split adds to batches_.
    std::vector<size_t> batch = batches_[answer.id];
    bool spent = answer.rate_limit_remaining == 0;
    std::string limit = spent ? QuotaReason(answer.rate_limit_reset) : "";
    if (spent && stop_reason_.empty()) stop_reason_ = limit;

    std::string failure = answer.failure;
    // A gateway's failure, which the client has asked again already, is the
    // API's, not the query's: halves would only fail alike.
    bool splittable =
        answer.status >= 500 && !web::IsGatewayFailure(answer.status);
    if (failure.empty()) {
      std::vector<RepoAnswer> parsed;
      base::Status read = ReadReposAnswer(answer.body, batch.size(), &parsed);
      if (read.ok()) {
        for (size_t k = 0; k < batch.size(); ++k) {
          if (parsed[k].state == State::kUnknown) {
            GiveUp({batch[k]}, parsed[k].reason);
          } else {
            Settle(batch[k], parsed[k]);
            if (options_.cache != nullptr) {
              options_.cache->PutRepo(row::RepositoryKey(repos_[batch[k]]),
                                      parsed[k]);
            }
          }
        }
        return;
      }
      failure = read.message();
      if (read.code<ReposAnswerFault>() == ReposAnswerFault::kRateLimited &&
          !spent) {
        spent = true;
        limit = QuotaReason(answer.rate_limit_reset);
        if (stop_reason_.empty()) stop_reason_ = limit;
      }
      splittable = true;
    }
    if (answer.rate_limited) {
      std::string reason = spent ? limit : "rate limited: " + failure;
      if (stop_reason_.empty()) stop_reason_ = reason;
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
    if (splittable && !halves_[answer.id] && batch.size() > 1 &&
        stop_reason_.empty()) {
      size_t half = batch.size() / 2;
      Post(std::vector<size_t>(batch.begin(),
                               batch.begin() + static_cast<long>(half)),
           true);
      Post(std::vector<size_t>(batch.begin() + static_cast<long>(half),
                               batch.end()),
           true);
      return;
    }
    GiveUp(batch, failure);
  }

  static std::string QuotaReason(long long reset) {
    if (reset < 0) return "rate limit";
    return "rate limit, resets at " +
           ClockTime(static_cast<std::time_t>(reset)) + " UTC";
  }

  void Settle(size_t index, const RepoAnswer& answer) {
    answers_[index] = answer;
    if (!settled_[index]) ++done_;
    settled_[index] = true;
  }

  void GiveUp(const std::vector<size_t>& batch, const std::string& reason) {
    for (size_t index : batch) {
      if (settled_[index]) continue;
      settled_[index] = true;
      ++done_;
      answers_[index] = RepoAnswer();
      answers_[index].reason = reason;
      ++unknown_[reason];
    }
  }

  void Report() {
    if (progress_) progress_({done_, repos_.size()});
  }

  const ReposSettings& settings_;
  const ReposRunOptions& options_;
  const std::function<void(const ReposProgress&)>& progress_;
  std::vector<RepoName> repos_;
  std::vector<RepoAnswer> answers_;
  std::vector<bool> settled_;
  size_t done_ = 0;
  std::unique_ptr<web::ApiClient> client_;
  std::vector<std::vector<size_t>> batches_;
  std::vector<bool> halves_;  // for each batch, whether it is a half
  std::map<std::string, size_t> unknown_;
  std::string stop_reason_;
  // The status of the answer that refused the token; the run ends on it.
  std::string refused_;
};

}  // namespace

std::vector<RepoFinding> JudgeRepository(const RepoName& asked,
                                         const RepoAnswer& answer,
                                         std::string_view entry_name,
                                         const ReposSettings& settings,
                                         std::string_view code_host,
                                         std::time_t now) {
  std::vector<RepoFinding> findings;
  if (answer.state == State::kUnknown) return findings;
  std::string key = row::RepositoryKey(asked);
  auto allowed = [&](RepoRule rule) {
    for (const RepoAllow& allow : settings.allow) {
      if (allow.Allows(rule) && base::ToLowerAscii(allow.repo) == key) {
        return true;
      }
    }
    return false;
  };
  auto add = [&](RepoRule rule, Severity severity, std::string message) {
    if (allowed(rule)) return static_cast<RepoFinding*>(nullptr);
    findings.push_back(Finding(rule, severity, std::move(message)));
    return &findings.back();
  };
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
  if (base::ToLowerAscii(answer.name_with_owner) != key) {
    std::string url =
        "https://" + std::string(code_host) + "/" + answer.name_with_owner;
    // The entry keeps every field but its link.
    std::string fix = "enlist -edit " + base::QuoteForShell(entry_name) +
                      " -url " + base::QuoteForShell(url);
    if (RepoFinding* moved = add(RepoRule::kMoved, Severity::kWarning,
                                 "moved to " + url + " (fix: " + fix + ")")) {
      moved->fix = std::move(fix);
      moved->moved_to = std::move(url);
    }
  }
  if (settings.stale != RuleMode::kOff) {
    std::optional<std::time_t> last = ParseApiTime(answer.committed_date);
    if (!last) last = ParseApiTime(answer.pushed_at);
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

base::Status CheckReposRule(
    const list::LoadedEntries& catalogue, std::string_view code_host,
    const ReposSettings& settings, const ReposRunOptions& options,
    const std::function<void(const ReposProgress&)>& progress, Report* report) {
  // The distinct repositories, and the entries that name each.
  std::vector<RepoName> repos;
  std::unordered_map<std::string, size_t> index_of;
  std::vector<std::pair<const list::Entry*, size_t>> named;
  for (size_t i = 0; i < catalogue.entries.size(); ++i) {
    if (!options.entries.empty() && !options.entries[i]) continue;
    const list::Entry& entry = catalogue.entries[i];
    if (!entry.repository) continue;
    auto [it, added] = index_of.try_emplace(
        row::RepositoryKey(*entry.repository), repos.size());
    if (added) {
      repos.push_back(RepoName{std::string(entry.repository->owner),
                               std::string(entry.repository->name)});
    }
    named.emplace_back(&entry, it->second);
  }

  ReposCheck check(settings, options, progress, repos);
  if (base::Status ran = check.Run(); !ran.ok()) return ran;

  report->repos_checked = true;
  ReposCounts& counts = report->repos;
  counts = ReposCounts();
  // Each rule is counted once per repository, however many entries name it.
  std::vector<unsigned> fired(repos.size(), 0);
  for (const auto& [entry, index] : named) {
    for (RepoFinding& finding :
         JudgeRepository(repos[index], check.answers()[index], entry->name,
                         settings, code_host, options.now)) {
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
  for (size_t i = 0; i < repos.size(); ++i) {
    if (check.answers()[i].state == State::kUnknown) {
      ++counts.unknown;
      continue;
    }
    ++counts.checked;
    auto has = [&](RepoRule rule) {
      return (fired[i] >> static_cast<unsigned>(rule)) & 1u;
    };
    counts.archived += has(RepoRule::kArchived);
    counts.disabled += has(RepoRule::kDisabled);
    counts.gone += has(RepoRule::kGone);
    counts.moved += has(RepoRule::kMoved);
    counts.stale += has(RepoRule::kStale);
  }
  for (const auto& [reason, count] : check.unknown()) {
    Problem problem =
        FileProblem(catalog::kDataJson, "repos",
                    CountedRepositories(count) + " not checked: " + reason);
    problem.severity = Severity::kWarning;
    report->problems.push_back(std::move(problem));
  }
  SortProblems(&report->problems);
  return base::Status::Ok();
}

}  // namespace vet

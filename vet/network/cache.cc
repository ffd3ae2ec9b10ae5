#include "vet/network/cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "base/str_cat.h"
#include "files/file_util.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "web/url.h"

namespace vet {
namespace {

void AddMeanings(const web::StatusMeanings& table, std::string* text) {
  for (const auto& [code, meaning] : table.codes) {
    *text += base::StrCat({" ", std::to_string(code), "=",
                           std::to_string(static_cast<int>(meaning))});
  }
  for (const auto& [digit, meaning] : table.classes) {
    *text += base::StrCat({" ", std::to_string(digit),
                           "xx=", std::to_string(static_cast<int>(meaning))});
  }
}

using json::JsonValue;

// The first member of the file names it and its version: a file of another
// version is not read as this one.
constexpr char kFormat[] = "vet cache";
constexpr double kVersion = 1;
constexpr int kMaxCacheDepth = 8;
constexpr char kFetchAgain[] = "; every result is fetched again";

const JsonValue* Member(const JsonValue& object, std::string_view name) {
  const json::JsonObject* members = object.AsObject();
  return members == nullptr ? nullptr : json::FindMember(*members, name);
}

bool ReadString(const JsonValue& object, std::string_view name,
                std::string* out) {
  const JsonValue* value = Member(object, name);
  if (value == nullptr || value->AsString() == nullptr) return false;
  *out = *value->AsString();
  return true;
}

bool ReadBool(const JsonValue& object, std::string_view name, bool* out) {
  const JsonValue* value = Member(object, name);
  if (value == nullptr || value->AsBool() == nullptr) return false;
  *out = *value->AsBool();
  return true;
}

bool ReadWhole(const JsonValue& object, std::string_view name, long long* out) {
  const JsonValue* value = Member(object, name);
  if (value == nullptr || value->AsNumber() == nullptr) return false;
  double number = *value->AsNumber();
  if (number != std::floor(number) || std::fabs(number) > 1e15) return false;
  *out = static_cast<long long>(number);
  return true;
}

bool ReadLink(const JsonValue& entry, web::LinkVerdict* verdict) {
  std::string state;
  long long status = 0;
  if (!ReadString(entry, "state", &state) ||
      !ReadWhole(entry, "status", &status)) {
    return false;
  }
  verdict->http_status = static_cast<int>(status);
  if (state == "alive") {
    verdict->state = web::LinkVerdict::State::kAlive;
    return true;
  }
  if (state == "redirected") {
    verdict->state = web::LinkVerdict::State::kRedirected;
    return ReadString(entry, "final_url", &verdict->final_url);
  }
  if (state == "dead") {
    verdict->state = web::LinkVerdict::State::kDead;
    return ReadString(entry, "reason", &verdict->reason);
  }
  return false;
}

bool ReadRepo(const JsonValue& entry, RepoAnswer* answer) {
  std::string state;
  if (!ReadString(entry, "state", &state)) return false;
  if (state == "gone") {
    answer->state = RepoAnswer::State::kGone;
    return true;
  }
  answer->state = RepoAnswer::State::kFound;
  return state == "found" &&
         ReadString(entry, "name_with_owner", &answer->name_with_owner) &&
         ReadBool(entry, "archived", &answer->archived) &&
         ReadBool(entry, "disabled", &answer->disabled) &&
         ReadString(entry, "pushed_at", &answer->pushed_at) &&
         ReadString(entry, "committed_date", &answer->committed_date);
}

void AppendField(std::string* out, std::string_view name,
                 std::string_view value) {
  *out += ", ";
  json::AppendJsonName(out, name);
  json::AppendJsonString(out, value);
}

void AppendBool(std::string* out, std::string_view name, bool value) {
  *out += ", ";
  json::AppendJsonName(out, name);
  *out += value ? "true" : "false";
}

// How every cache file that vet writes begins: the member that names the
// format and its version.
std::string Marker() {
  std::string out = "{";
  json::AppendJsonName(&out, kFormat);
  json::AppendJsonNumber(&out, kVersion);
  return out;
}

// Whether the open file `fd` begins as a cache file of vet's, read from its
// start whatever else is wrong with it (a file cut short, one too large).
bool BeginsAsCache(int fd) {
  std::string marker = Marker();
  std::string head(marker.size(), '\0');
  size_t got = 0;
  while (got < head.size()) {
    ssize_t n = ::pread(fd, head.data() + got, head.size() - got,
                        static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return head == marker;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void AppendFetched(std::string* out, std::time_t fetched) {
  *out += '{';
  json::AppendJsonName(out, "fetched");
  json::AppendJsonNumber(out, static_cast<double>(fetched));
}

}  // namespace

bool Cacheable(const web::LinkVerdict& verdict) {
  switch (verdict.state) {
    case web::LinkVerdict::State::kAlive:
    case web::LinkVerdict::State::kRedirected:
      return true;
    case web::LinkVerdict::State::kDead: {
      int status = verdict.http_status;
      return status >= 400 && status < 500 && status != 408 && status != 429;
    }
    case web::LinkVerdict::State::kUnverified:
    case web::LinkVerdict::State::kExcluded:
      return false;
  }
  return false;
}

bool ResultCache::Young(std::time_t fetched) const {
  double age = std::difftime(now_, fetched);
  return age >= 0 && age < max_age_seconds_;
}

void ResultCache::Clear() {
  links_.clear();
  repos_.clear();
}

base::Status ResultCache::Read(std::string_view text) {
  links_.clear();
  repos_.clear();
  auto broken = [this](std::string reason) {
    links_.clear();
    repos_.clear();
    return base::Status::Error(std::move(reason));
  };
  JsonValue root;
  json::JsonErrorPlace error;
  if (json::ReadJson(text, kMaxCacheDepth, &root, &error) !=
      json::JsonError::kNone) {
    json::TextPosition place = json::PositionOf(text, error.offset);
    return broken(std::to_string(place.line) + ":" +
                  std::to_string(place.column) + ": " +
                  json::JsonFaultText(error.fault, kMaxCacheDepth));
  }
  const JsonValue* format = Member(root, kFormat);
  if (format == nullptr || format->AsNumber() == nullptr ||
      *format->AsNumber() != kVersion) {
    return broken("no \"vet cache\": 1");
  }
  const JsonValue* links = Member(root, "links");
  const JsonValue* repos = Member(root, "repos");
  if (links == nullptr || links->AsObject() == nullptr || repos == nullptr ||
      repos->AsObject() == nullptr) {
    return broken("no \"links\" and \"repos\" objects");
  }
  // Verdicts found under another policy are read (the file must be whole)
  // but not kept.
  std::string basis;
  bool same_basis =
      ReadString(root, "link_basis", &basis) && basis == link_basis_;
  for (const auto& [target, entry] : *links->AsObject()) {
    Timed<web::LinkVerdict> timed;
    long long fetched = 0;
    if (!ReadWhole(entry, "fetched", &fetched) ||
        !ReadLink(entry, &timed.value) || !Cacheable(timed.value)) {
      return broken("a bad link entry");
    }
    timed.fetched = static_cast<std::time_t>(fetched);
    if (same_basis && Young(timed.fetched)) {
      links_.emplace(target, std::move(timed));
    }
  }
  for (const auto& [key, entry] : *repos->AsObject()) {
    Timed<RepoAnswer> timed;
    long long fetched = 0;
    if (!ReadWhole(entry, "fetched", &fetched) ||
        !ReadRepo(entry, &timed.value)) {
      return broken("a bad repository entry");
    }
    timed.fetched = static_cast<std::time_t>(fetched);
    if (Young(timed.fetched)) repos_.emplace(key, std::move(timed));
  }
  return base::Status::Ok();
}

std::string ResultCache::Text() const {
  std::string out = Marker();
  out += ",\n ";
  json::AppendJsonName(&out, "link_basis");
  json::AppendJsonString(&out, link_basis_);
  out += ",\n ";
  json::AppendJsonName(&out, "links");
  out += '{';
  bool first = true;
  for (const auto& [target, timed] : links_) {
    if (!Young(timed.fetched)) continue;
    out += first ? "\n  " : ",\n  ";
    first = false;
    json::AppendJsonName(&out, target);
    AppendFetched(&out, timed.fetched);
    const web::LinkVerdict& verdict = timed.value;
    switch (verdict.state) {
      case web::LinkVerdict::State::kAlive:
        AppendField(&out, "state", "alive");
        break;
      case web::LinkVerdict::State::kRedirected:
        AppendField(&out, "state", "redirected");
        AppendField(&out, "final_url", verdict.final_url);
        break;
      case web::LinkVerdict::State::kDead:
        AppendField(&out, "state", "dead");
        AppendField(&out, "reason", verdict.reason);
        break;
      case web::LinkVerdict::State::kUnverified:
      case web::LinkVerdict::State::kExcluded:
        break;  // never kept
    }
    out += ", ";
    json::AppendJsonName(&out, "status");
    json::AppendJsonNumber(&out, verdict.http_status);
    out += '}';
  }
  out += first ? "}" : "\n }";
  out += ",\n ";
  json::AppendJsonName(&out, "repos");
  out += '{';
  first = true;
  for (const auto& [key, timed] : repos_) {
    if (!Young(timed.fetched)) continue;
    out += first ? "\n  " : ",\n  ";
    first = false;
    json::AppendJsonName(&out, key);
    AppendFetched(&out, timed.fetched);
    const RepoAnswer& answer = timed.value;
    if (answer.state == RepoAnswer::State::kGone) {
      AppendField(&out, "state", "gone");
    } else {
      AppendField(&out, "state", "found");
      AppendField(&out, "name_with_owner", answer.name_with_owner);
      AppendBool(&out, "archived", answer.archived);
      AppendBool(&out, "disabled", answer.disabled);
      AppendField(&out, "pushed_at", answer.pushed_at);
      AppendField(&out, "committed_date", answer.committed_date);
    }
    out += '}';
  }
  out += first ? "}" : "\n }";
  out += "}\n";
  return out;
}

const web::LinkVerdict* ResultCache::FindLink(std::string_view target) const {
  auto found = links_.find(target);
  if (found == links_.end() || !Young(found->second.fetched)) return nullptr;
  return &found->second.value;
}

void ResultCache::PutLink(std::string target, const web::LinkVerdict& verdict) {
  if (!Cacheable(verdict)) return;
  links_[std::move(target)] = {now_, verdict};
}

const RepoAnswer* ResultCache::FindRepo(std::string_view key) const {
  auto found = repos_.find(key);
  if (found == repos_.end() || !Young(found->second.fetched)) return nullptr;
  return &found->second.value;
}

void ResultCache::PutRepo(std::string key, const RepoAnswer& answer) {
  RepoAnswer kept = answer;
  kept.reason.clear();
  repos_[std::move(key)] = {now_, std::move(kept)};
}

base::Status LoadCache(const std::string& path, ResultCache* cache,
                       bool* replaceable) {
  *replaceable = false;
  auto not_cache = [](const std::string& reason) {
    return base::Status::Error(
        "is not a cache file of vet (" + reason + ")" + kFetchAgain,
        CacheFault::kNotCache);
  };
  // A link could lead the write at the end to any file.
  if (IsLink(path)) return not_cache("a symbolic link");
  std::string text;
  files::UniqueFd fd;
  base::Status read =
      files::OpenForReading(path, &fd, files::OpenKind::kRegularFile);
  // The first run of a CI cache: nothing to say.
  if (read.error_number() == ENOENT) {
    *replaceable = true;
    return base::Status::Ok();
  }
  if (read.ok()) {
    *replaceable = BeginsAsCache(fd.get());
    read = files::ReadAll(fd.get(), &text);
  }
  try {
    if (read.ok() && !(read = cache->Read(text)).ok()) {
      return not_cache(read.message());
    }
  } catch (const std::bad_alloc&) {
    // A cache larger than the memory: the run goes on without it.
    cache->Clear();
    read = files::FileFaultError(files::FileFault::kTooLargeForMemory);
  }
  if (!read.ok()) {
    return base::Status::Error(files::CannotBeReadText(read) + kFetchAgain,
                               CacheFault::kUnreadable);
  }
  return base::Status::Ok();
}

base::Status SaveCache(const std::string& path, const ResultCache& cache) {
  if (IsLink(path)) {
    return base::Status::Error("a symbolic link", CacheFault::kNotCache);
  }
  return files::ReplaceFile(path, cache.Text());
}

bool IsCacheableLink(std::string_view url) {
  return web::RedactCredentials(url) == url;
}

std::string LinkVerdictBasis(const web::LinkCheckOptions& options) {
  // Every piece is given with its length, so that no two settings meet.
  std::string text = std::to_string(options.user_agent.size()) + ":" +
                     options.user_agent + "|";
  AddMeanings(options.policy.status, &text);
  for (const auto& [host, policy] : options.policy.hosts) {
    text += base::StrCat({"|", std::to_string(host.size()), ":", host});
    AddMeanings(policy.status, &text);
    for (const auto& [name, value] : policy.headers) {
      text += base::StrCat({" ", std::to_string(name.size()), ":", name});
    }
  }
  // FNV-1a, 64 bits: the file keeps a fixed-size mark, not the settings.
  uint64_t hash = 14695981039346656037ull;
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace vet

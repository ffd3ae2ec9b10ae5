#include "vet/repos_policy.h"

#include <cmath>

#include "catalog/quote.h"
#include "web/proxy.h"
#include "web/url.h"

namespace vet {
namespace {

using catalog::JsonValue;
using catalog::Status;

constexpr int kMaxPolicyDepth = 16;
constexpr int kMaxStaleDays = 36500;
constexpr double kMaxAgeHours = 8760;

// Fails with a message placed at `value`.
class PolicyReader {
 public:
  PolicyReader(const JsonPlaces& places, std::string_view file)
      : places_(places), file_(file) {}

  Status Fail(const JsonValue& value, std::string_view what) const {
    return Fail(places_.Of(value), what);
  }

  Status Fail(catalog::TextPosition place, std::string_view what) const {
    return Status::Error(std::string(file_) + ":" + std::to_string(place.line) +
                         ":" + std::to_string(place.column) +
                         ": policy: " + std::string(what));
  }

  // Fails for a member of `object` whose name is not in `known`.
  Status OnlyKnown(const catalog::JsonObject& object, std::string_view path,
                   std::initializer_list<std::string_view> known) const {
    for (const auto& [name, value] : object) {
      bool found = false;
      for (std::string_view k : known) found = found || name == k;
      if (!found) {
        return Fail(value,
                    "unknown key " + catalog::QuoteForMessage(name) +
                        (path.empty() ? "" : " in " + std::string(path)));
      }
    }
    return Status::Ok();
  }

  catalog::TextPosition Place(const JsonValue& value) const {
    return places_.Of(value);
  }

 private:
  const JsonPlaces& places_;
  std::string_view file_;
};

bool ReadRuleName(std::string_view name, RepoRule* rule) {
  for (RepoRule r : kRepoRules) {
    if (RepoRuleName(r) == name) {
      *rule = r;
      return true;
    }
  }
  return false;
}

// "owner/name": two pieces, neither empty, nothing more.
bool IsRepositoryName(std::string_view repo) {
  size_t slash = repo.find('/');
  return slash != std::string_view::npos && slash > 0 &&
         slash + 1 < repo.size() &&
         repo.find('/', slash + 1) == std::string_view::npos;
}

bool IsApiAddress(const std::string& value) {
  web::ParsedUrl url;
  if (!web::ParseUrl(value, &url).ok() || url.host.empty()) return false;
  return url.scheme == "https" ||
         (url.scheme == "http" && web::IsLoopbackAddress(url.host));
}

Status ReadAllow(const PolicyReader& reader, const JsonValue& entry,
                 const std::string& path, RepoAllow* allow) {
  const catalog::JsonObject* object = entry.AsObject();
  if (object == nullptr)
    return reader.Fail(entry, path + ": expected an object");
  if (Status known =
          reader.OnlyKnown(*object, path, {"repo", "rules", "reason"});
      !known.ok()) {
    return known;
  }
  allow->place = reader.Place(entry);
  const JsonValue* repo = catalog::FindMember(*object, "repo");
  if (repo == nullptr) return reader.Fail(entry, path + ": no \"repo\"");
  if (repo->AsString() == nullptr || !IsRepositoryName(*repo->AsString())) {
    return reader.Fail(*repo, path + ".repo: expected \"owner/name\"");
  }
  allow->repo = *repo->AsString();
  if (const JsonValue* reason = catalog::FindMember(*object, "reason")) {
    if (reason->AsString() == nullptr) {
      return reader.Fail(*reason, path + ".reason: expected a string");
    }
    allow->reason = *reason->AsString();
  }
  const JsonValue* rules = catalog::FindMember(*object, "rules");
  if (rules == nullptr) {
    for (RepoRule rule : kRepoRules) {
      allow->rules |= 1u << static_cast<unsigned>(rule);
    }
    return Status::Ok();
  }
  const catalog::JsonArray* names = rules->AsArray();
  if (names == nullptr || names->empty()) {
    return reader.Fail(*rules,
                       path + ".rules: expected an array of rule names");
  }
  for (size_t i = 0; i < names->size(); ++i) {
    const JsonValue& name = (*names)[i];
    RepoRule rule;
    if (name.AsString() == nullptr || !ReadRuleName(*name.AsString(), &rule)) {
      std::string shown = name.AsString() != nullptr
                              ? catalog::QuoteForMessage(*name.AsString())
                              : std::string("name");
      return reader.Fail(name, path + ".rules[" + std::to_string(i) +
                                   "]: unknown rule " + shown +
                                   "; expected archived, disabled, gone, "
                                   "moved or stale");
    }
    allow->rules |= 1u << static_cast<unsigned>(rule);
  }
  return Status::Ok();
}

}  // namespace

std::string_view RepoRuleName(RepoRule rule) {
  switch (rule) {
    case RepoRule::kArchived:
      return "archived";
    case RepoRule::kDisabled:
      return "disabled";
    case RepoRule::kGone:
      return "gone";
    case RepoRule::kMoved:
      return "moved";
    case RepoRule::kStale:
      return "stale";
  }
  return "";
}

Status ReadReposPolicy(const JsonValue& repos, const JsonPlaces& places,
                       std::string_view file, ReposSettings* settings) {
  *settings = ReposSettings();
  settings->file = std::string(file);
  PolicyReader reader(places, file);
  const catalog::JsonObject* object = repos.AsObject();
  if (object == nullptr) return reader.Fail(repos, "repos: expected an object");
  if (Status known =
          reader.OnlyKnown(*object, "repos",
                           {"api", "stale_days", "archived", "stale", "allow"});
      !known.ok()) {
    return known;
  }
  if (const JsonValue* api = catalog::FindMember(*object, "api")) {
    if (api->AsString() == nullptr || !IsApiAddress(*api->AsString())) {
      return reader.Fail(
          *api,
          "repos.api: expected an https URL, or http to a loopback "
          "address");
    }
    settings->api = *api->AsString();
  }
  if (const JsonValue* days = catalog::FindMember(*object, "stale_days")) {
    const double* number = days->AsNumber();
    if (number == nullptr || *number != std::floor(*number) || *number < 1 ||
        *number > kMaxStaleDays) {
      return reader.Fail(*days,
                         "repos.stale_days: expected a whole number of days "
                         "from 1 to 36500");
    }
    settings->stale_days = static_cast<int>(*number);
  }
  if (const JsonValue* archived = catalog::FindMember(*object, "archived")) {
    const std::string* mode = archived->AsString();
    if (mode == nullptr || (*mode != "error" && *mode != "warn")) {
      return reader.Fail(*archived,
                         "repos.archived: expected \"error\" or \"warn\"");
    }
    settings->archived = *mode == "error" ? RuleMode::kError : RuleMode::kWarn;
  }
  if (const JsonValue* stale = catalog::FindMember(*object, "stale")) {
    const std::string* mode = stale->AsString();
    if (mode == nullptr ||
        (*mode != "warn" && *mode != "error" && *mode != "off")) {
      return reader.Fail(
          *stale, "repos.stale: expected \"warn\", \"error\" or \"off\"");
    }
    settings->stale = *mode == "warn"    ? RuleMode::kWarn
                      : *mode == "error" ? RuleMode::kError
                                         : RuleMode::kOff;
  }
  if (const JsonValue* allow = catalog::FindMember(*object, "allow")) {
    const catalog::JsonArray* entries = allow->AsArray();
    if (entries == nullptr) {
      return reader.Fail(*allow, "repos.allow: expected an array");
    }
    for (size_t i = 0; i < entries->size(); ++i) {
      RepoAllow entry;
      if (Status read =
              ReadAllow(reader, (*entries)[i],
                        "repos.allow[" + std::to_string(i) + "]", &entry);
          !read.ok()) {
        return read;
      }
      settings->allow.push_back(std::move(entry));
    }
  }
  return Status::Ok();
}

Status ReadCachePolicy(const JsonValue& cache, const JsonPlaces& places,
                       std::string_view file, CacheSettings* settings) {
  *settings = CacheSettings();
  PolicyReader reader(places, file);
  const catalog::JsonObject* object = cache.AsObject();
  if (object == nullptr) return reader.Fail(cache, "cache: expected an object");
  if (Status known = reader.OnlyKnown(*object, "cache", {"max_age_hours"});
      !known.ok()) {
    return known;
  }
  if (const JsonValue* age = catalog::FindMember(*object, "max_age_hours")) {
    const double* hours = age->AsNumber();
    if (hours == nullptr || !(*hours >= 0) || *hours > kMaxAgeHours) {
      return reader.Fail(*age,
                         "cache.max_age_hours: expected a number of hours "
                         "from 0 to 8760");
    }
    settings->max_age_hours = *hours;
  }
  return Status::Ok();
}

Status ReadPolicyText(std::string_view text, std::string_view file,
                      ReposSettings* repos, CacheSettings* cache) {
  *repos = ReposSettings();
  repos->file = std::string(file);
  *cache = CacheSettings();
  JsonValue root;
  catalog::JsonErrorPlace error;
  if (catalog::ReadJson(text, kMaxPolicyDepth, &root, &error) !=
      catalog::JsonError::kNone) {
    catalog::TextPosition place = catalog::PositionOf(text, error.offset);
    return Status::Error(std::string(file) + ":" + std::to_string(place.line) +
                         ":" + std::to_string(place.column) + ": policy: " +
                         catalog::JsonFaultText(error.fault, kMaxPolicyDepth));
  }
  JsonPlaces places(text, root, kMaxPolicyDepth);
  PolicyReader reader(places, file);
  const catalog::JsonObject* object = root.AsObject();
  if (object == nullptr) return reader.Fail(root, "expected an object");
  if (Status known = reader.OnlyKnown(*object, "", {"repos", "cache"});
      !known.ok()) {
    return known;
  }
  if (const JsonValue* member = catalog::FindMember(*object, "repos")) {
    if (Status read = ReadReposPolicy(*member, places, file, repos);
        !read.ok()) {
      return read;
    }
  }
  if (const JsonValue* member = catalog::FindMember(*object, "cache")) {
    if (Status read = ReadCachePolicy(*member, places, file, cache);
        !read.ok()) {
      return read;
    }
  }
  return Status::Ok();
}

}  // namespace vet

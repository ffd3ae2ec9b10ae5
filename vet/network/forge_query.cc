#include "vet/network/forge_query.h"

#include "base/ascii.h"
#include "base/quote.h"
#include "base/str_cat.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "web/url.h"

namespace vet {
namespace {

using json::JsonValue;

constexpr char kMalformed[] = "malformed answer";
constexpr int kMaxAnswerDepth = 32;

const JsonValue* Member(const JsonValue* object, std::string_view name) {
  if (object == nullptr || object->AsObject() == nullptr) return nullptr;
  return json::FindMember(*object->AsObject(), name);
}

// Every byte but the unreserved ones (RFC 3986) as %XX: a path that stays
// one piece of the request's path.
std::string Encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (base::IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// A found repository of `name` (no repository path: false), `archived` and
// the time of its last activity, a string or null.
bool ReadFound(const JsonValue* name, const JsonValue* archived,
               const JsonValue* active, bool nested, RepoAnswer* answer) {
  if (name == nullptr || name->AsString() == nullptr ||
      !IsRepositoryPath(*name->AsString(), nested) || archived == nullptr ||
      archived->AsBool() == nullptr ||
      (active != nullptr && !active->is_null() &&
       active->AsString() == nullptr)) {
    return false;
  }
  *answer = RepoAnswer();
  answer->state = RepoAnswer::State::kFound;
  answer->name_with_owner = *name->AsString();
  answer->archived = *archived->AsBool();
  if (active != nullptr && active->AsString() != nullptr) {
    answer->pushed_at = *active->AsString();
  }
  return true;
}

}  // namespace

std::string GitlabProjectsQuery(std::span<const std::string> paths) {
  std::string query = "query { projects(fullPaths: [";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) query += ", ";
    query += GraphQlString(paths[i]);
  }
  query += base::StrCat({"], first: ", std::to_string(paths.size()),
                         ") { nodes { fullPath archived lastActivityAt } } }"});
  return query;
}

std::string GitlabProjectsRequestBody(std::span<const std::string> paths) {
  std::string body = "{\"query\": ";
  json::AppendJsonString(&body, GitlabProjectsQuery(paths));
  body += "}";
  return body;
}

base::Status ReadGitlabProjectsAnswer(std::string_view body,
                                      std::span<const std::string> paths,
                                      std::vector<RepoAnswer>* answers) {
  answers->assign(paths.size(), RepoAnswer());
  JsonValue root;
  if (json::ReadJson(body, kMaxAnswerDepth, &root) != json::JsonError::kNone ||
      root.AsObject() == nullptr) {
    return base::Status::Error(kMalformed);
  }
  const JsonValue* data = Member(&root, "data");
  if (data == nullptr || data->is_null()) {
    const JsonValue* errors = Member(&root, "errors");
    if (errors != nullptr && errors->AsArray() != nullptr &&
        !errors->AsArray()->empty()) {
      const JsonValue* message = Member(&(*errors->AsArray())[0], "message");
      if (message != nullptr && message->AsString() != nullptr) {
        return base::Status::Error("API error: " +
                                   base::QuoteForMessage(*message->AsString()));
      }
      return base::Status::Error("API error");
    }
    return base::Status::Error(kMalformed);
  }
  const JsonValue* nodes = Member(Member(data, "projects"), "nodes");
  if (nodes == nullptr || nodes->AsArray() == nullptr) {
    return base::Status::Error(kMalformed);
  }
  for (const JsonValue& node : *nodes->AsArray()) {
    RepoAnswer found;
    if (!ReadFound(Member(&node, "fullPath"), Member(&node, "archived"),
                   Member(&node, "lastActivityAt"), true, &found)) {
      continue;
    }
    std::string key = base::ToLowerAscii(found.name_with_owner);
    for (size_t i = 0; i < paths.size(); ++i) {
      if (base::ToLowerAscii(paths[i]) == key) (*answers)[i] = found;
    }
  }
  return base::Status::Ok();
}

std::string GitlabProjectPath(std::string_view path) {
  return "/api/v4/projects/" + Encoded(path);
}

std::string ForgejoRepositoryPath(std::string_view path) {
  size_t slash = path.find('/');
  return base::StrCat(
      {"/api/v1/repos/", Encoded(path.substr(0, slash)), "/",
       Encoded(slash == std::string_view::npos ? std::string_view()
                                               : path.substr(slash + 1))});
}

base::Status ReadRestRepositoryAnswer(std::string_view body, row::HostKind kind,
                                      RepoAnswer* answer) {
  JsonValue root;
  bool gitlab = kind == row::HostKind::kGitlab;
  if (json::ReadJson(body, kMaxAnswerDepth, &root) != json::JsonError::kNone ||
      !ReadFound(Member(&root, gitlab ? "path_with_namespace" : "full_name"),
                 Member(&root, "archived"),
                 Member(&root, gitlab ? "last_activity_at" : "updated_at"),
                 gitlab, answer)) {
    *answer = RepoAnswer();
    return base::Status::Error(kMalformed);
  }
  return base::Status::Ok();
}

std::optional<std::string> MovedRepositoryOf(std::string_view location,
                                             std::string_view request,
                                             std::string_view api,
                                             row::HostKind kind) {
  web::ParsedUrl target;
  web::ParsedUrl base;
  if (!web::ParseUrl(web::ResolveReference(request, location), &target).ok() ||
      !web::ParseUrl(api, &base).ok()) {
    return std::nullopt;
  }
  std::string prefix = base.path;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  bool gitlab = kind == row::HostKind::kGitlab;
  prefix += gitlab ? "/api/v4/projects/" : "/api/v1/repos/";
  std::optional<std::string> moved;
  std::string_view path = target.path;
  if (path.starts_with(prefix)) {
    path.remove_prefix(prefix.size());
    if (gitlab) {
      moved = std::string(path);
    } else {
      moved = row::HostedRepositoryOfPath(base::StrCat({"/", path}), kind);
    }
  } else {
    moved = row::HostedRepositoryOfPath(path, kind);
  }
  if (moved && !IsRepositoryPath(*moved, gitlab)) return std::nullopt;
  return moved;
}

}  // namespace vet

/*
 * Builds one GraphQL query about many repositories and reads its answer back. The alias "r<i>"
 * joins the two halves: ReposQuery gives it to the i-th repository, and ReadReposAnswer looks it
 * up in the data and at the start of an error's path, so a change to one needs the same change in
 * the other. Where the answer has data, a malformed or missing piece spoils just its own
 * repository; without data the whole reading fails. ParseApiTime works apart from this and turns a
 * time in the API's format into a time_t.
 */
#include "vet/network/repos_query.h"

#include <ctime>

#include "base/quote.h"
#include "base/str_cat.h"
#include "base/utf8.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace vet {
namespace {

// Reads `count` digits at `*p` as a number.
bool Digits(std::string_view text, size_t* at, size_t count, int* value) {
  // `*at` moves on success alone, but `*value` may already have changed when a later character
  // fails. Callers ask for 2 or 4 digits, so the int cannot overflow.
  if (*at + count > text.size()) return false;
  *value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[*at + i];
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  *at += count;
  return true;
}

// Steps over `c` or leaves `*at` in place, which lets ParseApiTime try "Z" and then look for a
// sign at the same position.
bool Expect(std::string_view text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

using json::JsonValue;

constexpr char kMalformed[] = "malformed answer";
// An answer nests five levels at most; room for more keeps a server's
// extra members readable.
constexpr int kMaxAnswerDepth = 32;
// ReadRepository looks these names up again, so both must change together. "... on Commit" is
// needed because a ref's target can be another kind of Git object, without a committedDate.
constexpr char kFields[] =
    " { nameWithOwner isArchived isDisabled pushedAt defaultBranchRef { "
    "target { ... on Commit { committedDate } } } }";

// Takes null and non-objects and answers null, so lookups can be chained without a check between
// them. A caller that must tell a missing member from one of the wrong type has to check that
// itself.
const JsonValue* Member(const JsonValue* object, std::string_view name) {
  if (object == nullptr || object->AsObject() == nullptr) return nullptr;
  return json::FindMember(*object->AsObject(), name);
}

// A string member, or a null one (empty); false for anything else.
bool ReadOptionalString(const JsonValue* value, std::string* out) {
  out->clear();
  // A missing member passes like a null one.
  if (value == nullptr || value->is_null()) return true;
  if (value->AsString() == nullptr) return false;
  *out = *value->AsString();
  return true;
}

// A piece of a repository's full name: what the code host allows in an
// owner or a repository name, and never "." or "..".
bool IsNamePiece(std::string_view piece) {
  // Refusing the empty piece is what makes IsRepositoryPath refuse "/a", "a/" and "a//b".
  if (piece.empty() || piece == "." || piece == "..") return false;
  for (char c : piece) {
    if (!base::IsAsciiAlphanumeric(c) && c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return true;
}

// An error type as a message shows it: a word of letters, digits and "_"
// as it stands ("NOT_FOUND"), anything else quoted.
std::string ShownErrorType(std::string_view type) {
  // An empty type would come back bare; ErrorReason rules it out before calling.
  for (char c : type) {
    if (!base::IsAsciiAlphanumeric(c) && c != '_') {
      return base::QuoteForMessage(type);
    }
  }
  return std::string(type);
}

// The dates are written while the shape is still being checked, so after false the answer may be
// partly filled and the caller has to reset it.
bool ReadRepository(const JsonValue& data, RepoAnswer* answer) {
  const JsonValue* name = Member(&data, "nameWithOwner");
  const JsonValue* archived = Member(&data, "isArchived");
  const JsonValue* disabled = Member(&data, "isDisabled");
  if (name == nullptr || name->AsString() == nullptr ||
      !IsRepositoryPath(*name->AsString(), false) || archived == nullptr ||
      archived->AsBool() == nullptr || disabled == nullptr ||
      disabled->AsBool() == nullptr ||
      !ReadOptionalString(Member(&data, "pushedAt"), &answer->pushed_at)) {
    return false;
  }
  const JsonValue* branch = Member(&data, "defaultBranchRef");
  const JsonValue* target = Member(branch, "target");
  // A null branch or target is valid and leaves the commit date empty. A value of another type,
  // say a string, must be caught here, since Member would treat it like a missing one.
  if ((branch != nullptr && !branch->is_null() && !branch->AsObject()) ||
      (target != nullptr && !target->is_null() && !target->AsObject()) ||
      !ReadOptionalString(Member(target, "committedDate"),
                          &answer->committed_date)) {
    return false;
  }
  answer->state = RepoAnswer::State::kFound;
  answer->name_with_owner = *name->AsString();
  answer->archived = *archived->AsBool();
  answer->disabled = *disabled->AsBool();
  return true;
}

// Why an error says that something failed.
std::string ErrorReason(const JsonValue& error) {
  // The type goes before the message: type "FORBIDDEN" gives "API error FORBIDDEN" even when a
  // message is there. A type that is empty or not a string counts as none.
  const JsonValue* type = Member(&error, "type");
  if (type != nullptr && type->AsString() != nullptr &&
      !type->AsString()->empty()) {
    return "API error " + ShownErrorType(*type->AsString());
  }
  const JsonValue* message = Member(&error, "message");
  if (message != nullptr && message->AsString() != nullptr) {
    return "API error: " + base::QuoteForMessage(*message->AsString());
  }
  return "API error";
}

// The failure of an answer that `error` alone explains.
base::Status AnswerFailure(const JsonValue& error) {
  const JsonValue* type = Member(&error, "type");
  if (type != nullptr && type->AsString() != nullptr &&
      *type->AsString() == "RATE_LIMITED") {
    return base::Status::Error(ErrorReason(error),
                               ReposAnswerFault::kRateLimited);
  }
  return base::Status::Error(ErrorReason(error));
}

// The alias that an error's path begins with, or empty.
std::string_view ErrorAlias(const JsonValue& error) {
  // A path ["r3", "name"] gives "r3". A missing or empty path, or one that does not begin with a
  // string, gives the empty view, which marks the error as general. The view points into `error`
  // and must not outlive it.
  const JsonValue* path = Member(&error, "path");
  if (path == nullptr || path->AsArray() == nullptr ||
      path->AsArray()->empty()) {
    return {};
  }
  const std::string* first = (*path->AsArray())[0].AsString();
  return first == nullptr ? std::string_view() : std::string_view(*first);
}

}  // namespace

bool IsRepositoryPath(std::string_view path, bool nested) {
  size_t pieces = 0;
  for (;;) {
    size_t slash = path.find('/');
    // Without a further slash substr(0, npos) takes the whole rest, so the last piece is checked
    // before the loop ends. "a/b/c" counts three pieces: accepted when nested, refused otherwise.
    if (!IsNamePiece(path.substr(0, slash))) return false;
    ++pieces;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return nested ? pieces >= 2 : pieces == 2;
}

std::string GraphQlString(std::string_view value) {
  std::string out = "\"";
  // Read as unsigned, because with a signed char the bytes from 0x80 up would be negative and pass
  // for control characters.
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = bytes + value.size();
  auto escape = [&out](unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
      out.push_back(base::kUpperHexDigits[(code >> shift) & 0xF]);
    }
  };
  for (size_t i = 0; i < value.size();) {
    unsigned char c = bytes[i];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (size_t length = base::Utf8SequenceLength(bytes + i, end)) {
      out.append(value.substr(i, length));
      i += length;
    } else {
      // Skips a single byte, so that a valid sequence starting right after a stray one is still
      // kept.
      escape(0xFFFD);
      ++i;
    }
  }
  out.push_back('"');
  return out;
}

std::string ReposQuery(std::span<const RepoName> repos) {
  std::string query = "query {";
  for (size_t i = 0; i < repos.size(); ++i) {
    // Names are as typed; unescaped, a quote in one would end the literal and alter the query.
    query += " r" + std::to_string(i) +
             ": repository(owner: " + GraphQlString(repos[i].owner) +
             ", name: " + GraphQlString(repos[i].name) + ")" + kFields;
  }
  query += " }";
  return query;
}

std::string ReposRequestBody(std::span<const RepoName> repos) {
  std::string body = "{\"query\": ";
  json::AppendJsonString(&body, ReposQuery(repos));
  body += "}";
  return body;
}

base::Status ReadReposAnswer(std::string_view body, size_t count,
                             std::vector<RepoAnswer>* answers) {
  // Filled before anything can fail, so `*answers` has `count` items, all kUnknown, even after an
  // error.
  answers->assign(count, RepoAnswer());
  JsonValue root;
  if (json::ReadJson(body, kMaxAnswerDepth, &root) != json::JsonError::kNone ||
      root.AsObject() == nullptr) {
    return base::Status::Error(kMalformed);
  }
  const JsonValue* data = Member(&root, "data");
  const JsonValue* errors = Member(&root, "errors");
  const json::JsonArray* error_list =
      errors != nullptr ? errors->AsArray() : nullptr;
  if (data != nullptr && !data->is_null() && data->AsObject() == nullptr) {
    return base::Status::Error(kMalformed);
  }
  // The first error without an alias stands for the aliases that have none
  // of their own.
  const JsonValue* general_error = nullptr;
  if (error_list != nullptr) {
    for (const JsonValue& error : *error_list) {
      if (ErrorAlias(error).empty()) {
        general_error = &error;
        break;
      }
    }
  }
  if (data == nullptr || data->is_null()) {
    // Without data no repository can be judged alone, so one error speaks for all: the general
    // one, or else the first in the list.
    if (general_error != nullptr) return AnswerFailure(*general_error);
    if (error_list != nullptr && !error_list->empty()) {
      return AnswerFailure((*error_list)[0]);
    }
    return base::Status::Error(kMalformed);
  }
  // ErrorReason does not return an empty string, so an empty `general` means that there was no
  // general error.
  std::string general =
      general_error != nullptr ? ErrorReason(*general_error) : "";
  for (size_t i = 0; i < count; ++i) {
    RepoAnswer& answer = (*answers)[i];
    std::string alias = base::StrCat({"r", std::to_string(i)});
    const JsonValue* repository = Member(data, alias);
    // Data wins over an error with the same alias. With r0 filled, r1 and r2 null, a NOT_FOUND
    // error at path ["r1"] and a FORBIDDEN one without a path, r0 is kFound, r1 kGone and r2
    // kUnknown with "API error FORBIDDEN".
    if (repository != nullptr && !repository->is_null()) {
      if (!ReadRepository(*repository, &answer)) {
        // Drops the dates that ReadRepository may have left behind.
        answer = RepoAnswer();
        answer.reason = kMalformed;
      }
      continue;
    }
    const JsonValue* own = nullptr;
    if (error_list != nullptr) {
      for (const JsonValue& error : *error_list) {
        if (ErrorAlias(error) == alias) {
          own = &error;
          break;
        }
      }
    }
    // `own` may be null here; Member then gives null and the last branch applies.
    const JsonValue* type = Member(own, "type");
    if (type != nullptr && type->AsString() != nullptr &&
        *type->AsString() == "NOT_FOUND") {
      answer.state = RepoAnswer::State::kGone;
    } else if (own != nullptr) {
      answer.reason = ErrorReason(*own);
    } else {
      answer.reason = general.empty() ? kMalformed : general;
    }
  }
  return base::Status::Ok();
}

std::optional<std::time_t> ParseApiTime(std::string_view text) {
  size_t at = 0;
  int year, month, day, hour, minute, second;
  // The widths are fixed, so "2024-5-1" fails at the month.
  if (!Digits(text, &at, 4, &year) || !Expect(text, &at, '-') ||
      !Digits(text, &at, 2, &month) || !Expect(text, &at, '-') ||
      !Digits(text, &at, 2, &day) || !Expect(text, &at, 'T') ||
      !Digits(text, &at, 2, &hour) || !Expect(text, &at, ':') ||
      !Digits(text, &at, 2, &minute) || !Expect(text, &at, ':') ||
      !Digits(text, &at, 2, &second)) {
    return std::nullopt;
  }
  // Digits takes no sign, so hour, minute and second need no lower bound. Second 60 allows for a
  // leap second, which timegm carries into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // The point needs at least one digit after it. The fraction itself is dropped: "12:00:00.9Z"
    // equals "12:00:00Z".
    if (at == digits) return std::nullopt;
  }
  long offset = 0;
  if (Expect(text, &at, 'Z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int hours, minutes;
    if (!Digits(text, &at, 2, &hours) || !Expect(text, &at, ':') ||
        !Digits(text, &at, 2, &minutes) || hours > 23 || minutes > 59) {
      return std::nullopt;
    }
    // "+02:30" gives 2 * 3600 + 30 * 60 = 9000 seconds, "-02:30" gives -9000.
    offset = sign * (hours * 3600L + minutes * 60L);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0: May 2024 is 124 and 4.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm reads the parts as UTC, whatever the local time zone. The offset is subtracted because
  // a zone ahead of UTC shows a later clock: 12:00+02:00 is 10:00 UTC.
  return timegm(&parts) - offset;
}

}  // namespace vet

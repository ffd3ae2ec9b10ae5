#include "web/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "base/str_cat.h"
#include "base/utf8.h"

namespace web {
namespace {

using base::Status;

// The components of a reference as they stand in the value, before any
// check or decoding. Views into the value.
struct Pieces {
  bool has_scheme = false;
  std::string_view scheme;
  bool has_authority = false;
  std::string_view authority;
  size_t authority_begin = 0;  // offset of the authority in the value
  std::string_view path;
  bool has_query = false;
  std::string_view query;
  bool has_fragment = false;
  std::string_view fragment;
};

bool IsSubDelim(unsigned char c) {
  return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) !=
         std::string_view::npos;
}
bool IsUnreserved(unsigned char c) {
  return base::IsAsciiAlphanumeric(static_cast<char>(c)) || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Splits without checking anything but the scheme: a value whose scheme
// would be empty (it begins with ":") is refused here, since no split of it
// makes sense.
Status Split(std::string_view value, Pieces* pieces) {
  std::string_view rest = value;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    pieces->has_fragment = true;
    pieces->fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (base::IsAsciiLetter(c)) continue;
    if (base::IsAsciiDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Status::Error("missing protocol scheme");
      pieces->has_scheme = true;
      pieces->scheme = rest.substr(0, i);
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    pieces->has_query = true;
    pieces->query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    pieces->has_authority = true;
    size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) slash = rest.size();
    pieces->authority = rest.substr(2, slash - 2);
    pieces->authority_begin =
        static_cast<size_t>(pieces->authority.data() - value.data());
    rest = rest.substr(slash);
  }
  pieces->path = rest;
  return Status::Ok();
}

// A stretch of a value, as offsets.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin >= end; }
};

// The stretches of a value that may hold credentials, in order and apart;
// an empty one stands for none.
using Spans = std::array<Span, 2>;

// What could be a user info beginning at `start`: up to the last "@" before
// the next "/". Empty when there is no such "@".
Span UserPartBefore(std::string_view value, size_t start) {
  size_t slash = value.find('/', start);
  size_t at = value
                  .substr(start, slash == std::string_view::npos
                                     ? std::string_view::npos
                                     : slash - start)
                  .rfind('@');
  if (at == std::string_view::npos) return {};
  return {start, start + at};
}

// Where credentials may stand in a value that has no authority by the
// parse: a value that does not parse (it may begin with a blank, or have a
// malformed scheme, and still be meant as a URL), or one that reads as a
// scheme and a path ("user:pass@host" reads as scheme "user"). What could be
// an authority starts at the value's start, and after its first "//". In a
// value that does not parse, the second runs to the value's last "@", since
// a "/", "?" or "#" in a password ends the authority early; errs on the side
// of hiding.
Spans LooseCredentials(std::string_view value, bool parses) {
  Spans spans;
  spans[0] = UserPartBefore(value, 0);
  size_t slashes = value.find("//");
  if (slashes == std::string_view::npos) return spans;
  size_t start = slashes + 2;
  if (parses) {
    spans[1] = UserPartBefore(value, start);
  } else if (size_t at = value.rfind('@');
             at != std::string_view::npos && at >= start) {
    spans[1] = {start, at};
  }
  return spans;
}

// The user info of a value split into `pieces` without a fault.
Span SplitCredentials(const Pieces& pieces) {
  size_t at = pieces.authority.rfind('@');
  if (!pieces.has_authority || at == std::string_view::npos) return {};
  return {pieces.authority_begin, pieces.authority_begin + at};
}

// The credentials of a value that parses into `pieces`: exactly its user
// info when it has an authority.
Spans ParsedCredentials(std::string_view value, const Pieces& pieces) {
  if (!pieces.has_authority) return LooseCredentials(value, true);
  return {SplitCredentials(pieces), Span()};
}

// Each span's user info shown with "***" for what follows its first ":",
// or whole for one without a ":" (a token given as the user name).
std::string Redacted(std::string_view value, const Spans& spans) {
  std::string result;
  size_t done = 0;
  for (const Span& span : spans) {
    if (span.empty()) continue;
    std::string_view user_info =
        value.substr(span.begin, span.end - span.begin);
    result.append(value.substr(done, span.begin - done));
    if (size_t colon = user_info.find(':'); colon != std::string_view::npos) {
      result.append(user_info.substr(0, colon + 1));
    }
    result.append("***");
    done = span.end;
  }
  result.append(value.substr(done));
  return result;
}

// A value split into `pieces` without its user info and the "@" after it.
std::string Stripped(std::string_view value, const Pieces& pieces) {
  size_t at = pieces.authority.rfind('@');
  if (!pieces.has_authority || at == std::string_view::npos) {
    return std::string(value);
  }
  std::string result(value.substr(0, pieces.authority_begin));
  result.append(value.substr(pieces.authority_begin + at + 1));
  return result;
}

// The whole value and the two forms of it that may be shown.
void SetForms(std::string_view value, const Pieces& pieces, ParsedUrl* url) {
  url->value = std::string(value);
  url->link = Stripped(value, pieces);
  url->shown = Redacted(value, ParsedCredentials(value, pieces));
}

// Quotes pieces of the value being parsed for a reason; a piece that
// touches the credentials is shown as "***", so that a reason never tells
// what a password holds.
class PieceQuoter {
 public:
  explicit PieceQuoter(std::string_view value)
      : value_(value), secrets_(LooseCredentials(value, false)) {}

  // `piece` must be a view into the value.
  std::string Quote(std::string_view piece) const {
    size_t begin = static_cast<size_t>(piece.data() - value_.data());
    size_t end = begin + piece.size();
    for (const Span& secret : secrets_) {
      if (begin < secret.end && secret.begin < end) {
        return base::QuoteForMessage("***");
      }
    }
    return base::QuoteForMessage(piece);
  }

 private:
  std::string_view value_;
  Spans secrets_;
};

enum class Component { kPath, kHost, kUserInfo, kFragment };

Status EscapeError(std::string_view text, size_t at, const PieceQuoter& q) {
  return Status::Error("invalid URL escape " + q.Quote(text.substr(at, 3)));
}

// Decodes the percent-escapes of `text`. In a host only escapes of non-ASCII
// bytes (and "%25" for a zone's "%") make sense, as RFC 6874 has it.
Status Unescape(std::string_view text, Component component,
                const PieceQuoter& q, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return EscapeError(text, i, q);
    int high = base::HexValue(text[i + 1]);
    int low = base::HexValue(text[i + 2]);
    if (high < 0 || low < 0) return EscapeError(text, i, q);
    if (component == Component::kHost && high < 8 &&
        text.substr(i, 3) != "%25") {
      return EscapeError(text, i, q);
    }
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return Status::Ok();
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (!base::IsAsciiDigit(c)) return false;
  }
  return true;
}

Status CheckHost(std::string_view host, const PieceQuoter& q) {
  std::string_view colon_port;
  if (host.starts_with('[')) {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) {
      return Status::Error("missing ']' in host");
    }
    colon_port = host.substr(close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    colon_port = host.substr(colon);
  }
  if (!ValidOptionalPort(colon_port)) {
    return Status::Error("invalid port " + q.Quote(colon_port) + " after host");
  }
  for (size_t i = 0; i < host.size(); ++i) {
    auto c = static_cast<unsigned char>(host[i]);
    if (c >= 0x80 || IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '[' ||
        c == ']' || c == '%') {
      continue;
    }
    return Status::Error("invalid character " + q.Quote(host.substr(i, 1)) +
                         " in host name");
  }
  std::string decoded;
  return Unescape(host, Component::kHost, q, &decoded);
}

Status ParseAuthority(std::string_view authority, const PieceQuoter& q,
                      ParsedUrl* url) {
  size_t at = authority.rfind('@');
  std::string_view host = authority;
  if (at != std::string_view::npos) {
    std::string_view user_info = authority.substr(0, at);
    host = authority.substr(at + 1);
    for (char byte : user_info) {
      auto c = static_cast<unsigned char>(byte);
      if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':' && c != '%' &&
          c != '@') {
        return Status::Error("invalid userinfo");
      }
    }
    url->has_user_info = true;
    url->user_info = std::string(user_info);
    std::string_view name = user_info;
    if (size_t colon = user_info.find(':'); colon != std::string_view::npos) {
      name = user_info.substr(0, colon);
      url->has_password = true;
      Status status = Unescape(user_info.substr(colon + 1),
                               Component::kUserInfo, q, &url->password);
      if (!status.ok()) return status;
    }
    Status status = Unescape(name, Component::kUserInfo, q, &url->user_name);
    if (!status.ok()) return status;
  }
  Status status = CheckHost(host, q);
  if (!status.ok()) return status;
  url->host = std::string(host);
  return Status::Ok();
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  auto pop_segment = [&output] {
    size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      pop_segment();
    } else if (input == "/..") {
      input = "/";
      pop_segment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      size_t next = input.find('/', 1);
      if (next == std::string_view::npos) next = input.size();
      output.append(input.substr(0, next));
      input.remove_prefix(next);
    }
  }
  return output;
}

}  // namespace

Status ParseUrl(std::string_view value, ParsedUrl* url) {
  *url = ParsedUrl();
  for (char byte : value) {
    auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c == 0x7F) {
      return Status::Error("invalid control character in URL");
    }
  }
  Pieces pieces;
  Status status = Split(value, &pieces);
  if (!status.ok()) return status;
  PieceQuoter quoter(value);

  url->scheme = base::ToLowerAscii(pieces.scheme);
  if (!pieces.has_scheme && !pieces.has_authority &&
      !pieces.path.starts_with('/')) {
    // Such a segment would read as a scheme.
    std::string_view segment = pieces.path.substr(0, pieces.path.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return Status::Error("first path segment in URL cannot contain colon");
    }
  }
  if (pieces.has_authority) {
    url->has_authority = true;
    status = ParseAuthority(pieces.authority, quoter, url);
    if (!status.ok()) return status;
  }
  if (pieces.has_scheme && !pieces.has_authority &&
      !pieces.path.starts_with('/')) {
    url->opaque = std::string(pieces.path);
  } else {
    status = Unescape(pieces.path, Component::kPath, quoter, &url->path);
    if (!status.ok()) return status;
    url->raw_path = std::string(pieces.path);
  }
  url->has_query = pieces.has_query;
  url->query = std::string(pieces.query);
  if (pieces.has_fragment) {
    url->has_fragment = true;
    status =
        Unescape(pieces.fragment, Component::kFragment, quoter, &url->fragment);
    if (!status.ok()) return status;
  }
  SetForms(value, pieces, url);
  return Status::Ok();
}

ParsedUrl ResolveUrl(const ParsedUrl& base, const ParsedUrl& ref) {
  ParsedUrl target;
  std::string value = ResolveReference(base.value, ref.value);
  Pieces pieces;
  Split(value, &pieces);
  // The scheme and authority come whole from the reference when it names
  // them, else from the base.
  const ParsedUrl& origin =
      !ref.scheme.empty() || ref.has_authority ? ref : base;
  target.scheme = ref.scheme.empty() ? base.scheme : ref.scheme;
  target.has_authority = origin.has_authority;
  target.user_info = origin.user_info;
  target.has_user_info = origin.has_user_info;
  target.user_name = origin.user_name;
  target.password = origin.password;
  target.has_password = origin.has_password;
  target.host = origin.host;
  if (pieces.has_scheme && !pieces.has_authority &&
      !pieces.path.starts_with('/')) {
    target.opaque = std::string(pieces.path);
  } else {
    // The escapes of both paths were checked when they were parsed.
    Unescape(pieces.path, Component::kPath, PieceQuoter(value), &target.path);
    target.raw_path = std::string(pieces.path);
  }
  target.has_query = pieces.has_query;
  target.query = std::string(pieces.query);
  target.has_fragment = ref.has_fragment;
  target.fragment = ref.fragment;
  SetForms(value, pieces, &target);
  return target;
}

std::string StripUserInfo(std::string_view value) {
  Pieces pieces;
  if (!Split(value, &pieces).ok()) return std::string(value);
  return Stripped(value, pieces);
}

std::string RedactCredentials(std::string_view value) {
  ParsedUrl url;
  if (ParseUrl(value, &url).ok()) return url.shown;
  return Redacted(value, LooseCredentials(value, false));
}

std::string ShownLink(std::string_view value) {
  std::string redacted = RedactCredentials(value);
  const auto* bytes = reinterpret_cast<const unsigned char*>(redacted.data());
  const unsigned char* end = bytes + redacted.size();
  std::string shown;
  shown.reserve(redacted.size());
  for (const unsigned char* p = bytes; p < end;) {
    size_t unprintable = base::UnprintableLength(p, end);
    if (unprintable == 0) {
      size_t length = *p < 0x80 ? 1 : base::Utf8SequenceLength(p, end);
      shown.append(reinterpret_cast<const char*>(p), length);
      p += length;
      continue;
    }
    for (; unprintable > 0; --unprintable, ++p) {
      shown.push_back('%');
      shown.push_back(base::kUpperHexDigits[*p >> 4]);
      shown.push_back(base::kUpperHexDigits[*p & 0xF]);
    }
  }
  return shown;
}

namespace {

void ReplaceAll(std::string* text, std::string_view what,
                std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text->find(what); at != std::string::npos;
       at = text->find(what, at + with.size())) {
    text->replace(at, what.size(), with);
  }
}

// The raw form of the secret in the user info `user_info`: the password, or
// the whole of a user info without one.
std::string_view RawSecret(std::string_view user_info) {
  size_t colon = user_info.find(':');
  return colon == std::string_view::npos ? user_info
                                         : user_info.substr(colon + 1);
}

// `text` with `value` replaced by `shown`, then the raw secret of each of
// `spans` wherever it stands.
std::string Scrubbed(std::string text, std::string_view value,
                     std::string_view shown, const Spans& spans) {
  bool any = false;
  for (const Span& span : spans) any = any || !span.empty();
  if (!any) return text;
  ReplaceAll(&text, value, shown);
  for (const Span& span : spans) {
    if (span.empty()) continue;
    ReplaceAll(&text,
               RawSecret(value.substr(span.begin, span.end - span.begin)),
               "***");
  }
  return text;
}

}  // namespace

std::string ScrubCredentials(std::string text, std::string_view value) {
  ParsedUrl url;
  if (ParseUrl(value, &url).ok()) return ScrubCredentials(std::move(text), url);
  Spans spans = LooseCredentials(value, false);
  return Scrubbed(std::move(text), value, Redacted(value, spans), spans);
}

std::string ScrubCredentials(std::string text, const ParsedUrl& url) {
  Pieces pieces;
  Split(url.value, &pieces);  // it parsed
  text = Scrubbed(std::move(text), url.value, url.shown,
                  ParsedCredentials(url.value, pieces));
  if (!url.user_info.empty()) {
    ReplaceAll(&text, url.has_password ? url.password : url.user_name, "***");
  }
  return text;
}

std::string ParseFailureMessage(std::string_view value, const Status& reason) {
  return "parse " + base::QuoteForMessage(RedactCredentials(value)) + ": " +
         reason.message();
}

Status CheckRequestTarget(const ParsedUrl& url, std::string_view no_host) {
  if (url.scheme != "http" && url.scheme != "https") {
    return Status::Error("unsupported protocol scheme " +
                         base::QuoteForMessage(url.scheme));
  }
  if (url.host.empty()) return Status::Error(std::string(no_host));
  return Status::Ok();
}

bool IsRequestTarget(std::string_view value) {
  // The plain form ("https://", a host of letters, digits, "-" and ".",
  // then printable ASCII without "%") is a list's usual link, which every
  // parse accepts; a parse costs more than the rest of the rules of a row.
  std::string_view rest;
  if (value.starts_with("https://")) {
    rest = value.substr(8);
  } else if (value.starts_with("http://")) {
    rest = value.substr(7);
  }
  size_t host = 0;
  while (host < rest.size() && (base::IsAsciiAlphanumeric(rest[host]) ||
                                rest[host] == '-' || rest[host] == '.')) {
    ++host;
  }
  if (host > 0 && (host == rest.size() || rest[host] == '/' ||
                   rest[host] == '?' || rest[host] == '#')) {
    bool plain =
        std::all_of(rest.begin() + static_cast<long>(host), rest.end(),
                    [](char c) { return c > ' ' && c < 0x7F && c != '%'; });
    if (plain) return true;
  }
  ParsedUrl url;
  return ParseUrl(value, &url).ok() && CheckRequestTarget(url, "").ok();
}

std::string_view WithoutFragment(std::string_view value) {
  return value.substr(0, value.find('#'));
}

std::string ResolveReference(std::string_view base, std::string_view ref) {
  Pieces b;
  Pieces r;
  if (!Split(base, &b).ok() || !Split(ref, &r).ok()) return std::string(ref);

  Pieces t;
  std::string path;
  if (r.has_scheme) {
    t = r;
    path = RemoveDotSegments(r.path);
  } else {
    t.has_scheme = b.has_scheme;
    t.scheme = b.scheme;
    if (r.has_authority) {
      t.has_authority = true;
      t.authority = r.authority;
      path = RemoveDotSegments(r.path);
      t.has_query = r.has_query;
      t.query = r.query;
    } else {
      t.has_authority = b.has_authority;
      t.authority = b.authority;
      if (r.path.empty()) {
        path = std::string(b.path);
        t.has_query = r.has_query || b.has_query;
        t.query = r.has_query ? r.query : b.query;
      } else {
        if (r.path.starts_with('/')) {
          path = RemoveDotSegments(r.path);
        } else if (b.has_authority && b.path.empty()) {
          path = RemoveDotSegments(base::StrCat({"/", r.path}));
        } else {
          size_t slash = b.path.rfind('/');
          std::string merged(slash == std::string_view::npos
                                 ? ""
                                 : b.path.substr(0, slash + 1));
          merged.append(r.path);
          path = RemoveDotSegments(merged);
        }
        t.has_query = r.has_query;
        t.query = r.query;
      }
    }
    t.has_fragment = r.has_fragment;
    t.fragment = r.fragment;
  }

  std::string result;
  if (t.has_scheme) {
    result.append(t.scheme);
    result.push_back(':');
  }
  if (t.has_authority) {
    result.append("//");
    result.append(t.authority);
  }
  result.append(path);
  if (t.has_query) {
    result.push_back('?');
    result.append(t.query);
  }
  if (t.has_fragment) {
    result.push_back('#');
    result.append(t.fragment);
  }
  return result;
}

std::string EncodeForRequest(std::string_view text, bool allow_question_mark) {
  std::string result;
  result.reserve(text.size());
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    if (IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/' ||
        c == '%' || (allow_question_mark && c == '?')) {
      result.push_back(static_cast<char>(c));
    } else {
      result.push_back('%');
      result.push_back(base::kUpperHexDigits[c >> 4]);
      result.push_back(base::kUpperHexDigits[c & 0xF]);
    }
  }
  return result;
}

}  // namespace web

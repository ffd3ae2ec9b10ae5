#include "web/response_head.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "base/ascii.h"

namespace web {
namespace {

// Header lines come with their CR LF.
constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view text) {
  return base::TrimAscii(text, kBlanks);
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), base::IsAsciiDigit);
}

// A header's whole number, or -1 for a value that is none (or too long to
// be one that matters).
long long WholeNumber(std::string_view value) {
  return AllDigits(value) && value.size() < 16 ? std::stoll(std::string(value))
                                               : -1;
}

}  // namespace

bool ReadHeaderLine(std::string_view line, ResponseHead* head) {
  if (head->headers_done) return false;
  if (line.starts_with("HTTP/")) {
    *head = ResponseHead();
    size_t blank = line.find(' ');
    if (blank != std::string_view::npos) {
      // libcurl takes three digits only; the cap keeps any other line from
      // overflowing the count.
      for (size_t i = blank + 1; i < line.size() && line[i] >= '0' &&
                                 line[i] <= '9' && head->status < 1000;
           ++i) {
        head->status = head->status * 10 + (line[i] - '0');
      }
    }
    return false;
  }
  if (Trim(line).empty()) {
    if (head->status >= 100 && head->status < 200) return false;
    head->headers_done = true;
    return true;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  // The name as sent: a field name holds no blank, and a line that begins
  // with one continues the field before it (as libcurl reads it too).
  std::string_view name = line.substr(0, colon);
  std::string_view value = Trim(line.substr(colon + 1));
  if (base::EqualsLowerAscii(name, "location")) {
    if (!head->has_location && !value.empty()) {
      head->has_location = true;
      head->location = std::string(value);
    }
  } else if (base::EqualsLowerAscii(name, "content-encoding")) {
    head->gzip = base::EqualsLowerAscii(value, "gzip") ||
                 base::EqualsLowerAscii(value, "x-gzip");
  } else if (base::EqualsLowerAscii(name, "retry-after")) {
    if (!head->has_retry_after) {
      head->has_retry_after = true;
      head->retry_after = std::string(value);
    }
  } else if (base::EqualsLowerAscii(name, "cf-mitigated")) {
    head->challenge |= base::EqualsLowerAscii(value, "challenge");
  } else if (base::EqualsLowerAscii(name, "content-length")) {
    head->content_length = WholeNumber(value);
  } else if (base::EqualsLowerAscii(name, "x-ratelimit-remaining")) {
    head->rate_limit_remaining = WholeNumber(value);
  } else if (base::EqualsLowerAscii(name, "x-ratelimit-reset")) {
    head->rate_limit_reset = WholeNumber(value);
  }
  return false;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

std::string StatusReason(long status) {
  static const std::map<long, const char*> kTexts = {
      {300, "Multiple Choices"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  auto text = kTexts.find(status);
  if (text == kTexts.end()) return "HTTP " + std::to_string(status);
  return std::to_string(status) + " " + text->second;
}

std::optional<long> RetryDelay(std::string_view value, std::time_t now) {
  value = Trim(value);
  if (AllDigits(value)) {
    if (value.size() > 6) return 1000000;
    return std::stol(std::string(value));
  }
  if (value.empty()) return std::nullopt;
  std::time_t when = curl_getdate(std::string(value).c_str(), &now);
  if (when == -1) return std::nullopt;
  double delay = std::difftime(when, now);
  return delay <= 0 ? 0 : static_cast<long>(std::ceil(delay));
}

}  // namespace web

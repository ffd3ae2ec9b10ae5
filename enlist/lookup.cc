#include "enlist/lookup.h"

#include <cstddef>
#include <string>

#include "enlist/html_title.h"

namespace enlist {

using catalog::Status;

Classification classifyUrl(const std::string& value,
                           std::string_view code_host) {
  Classification result;
  Status status = web::ParseUrl(value, &result.url);
  if (!status.ok()) {
    result.status = Status::Error(web::ParseFailureMessage(value, status));
    result.url = web::ParsedUrl();
    return result;
  }
  result.repository_page = result.url.host == code_host;
  return result;
}

std::optional<std::string> repositoryName(const web::ParsedUrl& url) {
  const std::string& path = url.path;
  size_t first = path.find('/');
  if (first == std::string::npos) return std::nullopt;
  size_t second = path.find('/', first + 1);
  if (second == std::string::npos) return std::nullopt;
  size_t third = path.find('/', second + 1);
  return path.substr(second + 1, third == std::string::npos
                                     ? std::string::npos
                                     : third - second - 1);
}

Description pageDescription(const std::string& url, web::PageFetcher& fetcher,
                            TerminalInput& in, std::ostream& out,
                            std::ostream& err) {
  Description result;
  web::FetchResult fetched = fetcher.Fetch(url);
  switch (fetched.outcome) {
    case web::FetchResult::Outcome::kRequestFailed:
      result.status = Status::Error(fetched.error);
      return result;
    case web::FetchResult::Outcome::kBodyFailed:
      result.status = Status::Error("Fail to parse html");
      return result;
    case web::FetchResult::Outcome::kOk:
      break;
  }

  TitleResult title = GetHtmlTitle(fetched.body);
  if (!title.readable) {
    result.status = Status::Error("Fail to parse html");
    return result;
  }
  if (!title.found) {
    err << "Fail to get HTML title\n" << std::flush;
    result.text = "asdf";
    return result;
  }
  size_t first = title.text.find(": ");
  if (first == std::string::npos) {
    out << "[+] Don't have descriptions / input description\n" << std::flush;
    result.text = in.ReadLine();
    return result;
  }
  size_t begin = first + 2;
  size_t second = title.text.find(": ", begin);
  result.text = title.text.substr(
      begin, second == std::string::npos ? std::string::npos : second - begin);
  return result;
}

}  // namespace enlist

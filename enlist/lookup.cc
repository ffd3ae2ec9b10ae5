#include "enlist/lookup.h"

#include <cstddef>
#include <string>

#include "enlist/html_title.h"
#include "row/repository.h"

namespace enlist {

using base::Status;

Status classifyUrl(const std::string& value, std::string_view code_host,
                   Classification* result) {
  *result = Classification();
  Status status = web::ParseUrl(value, &result->url);
  if (!status.ok()) {
    result->url = web::ParsedUrl();
    return Status::Error(web::ParseFailureMessage(value, status));
  }
  result->repository_page = result->url.host == code_host;
  return Status::Ok();
}

std::optional<std::string> repositoryName(const web::ParsedUrl& url) {
  std::optional<row::RepositoryPath> repository =
      row::RepositoryOfPath(url.path);
  if (!repository) return std::nullopt;
  return std::move(repository->name);
}

Status pageDescription(const web::ParsedUrl& url, web::PageFetcher& fetcher,
                       TerminalInput& in, std::ostream& out, std::ostream& err,
                       std::string* description) {
  description->clear();
  std::string body;
  if (Status fetched = fetcher.Fetch(url, &body); !fetched.ok()) {
    if (fetched.code<web::FetchFailure>() == web::FetchFailure::kBody) {
      return Status::Error("Fail to parse html");
    }
    return fetched;
  }

  TitleResult title;
  if (!GetHtmlTitle(body, &title).ok()) {
    return Status::Error("Fail to parse html");
  }
  if (!title.found) {
    err << "Fail to get HTML title\n" << std::flush;
    *description = "asdf";
    return Status::Ok();
  }
  size_t first = title.text.find(": ");
  if (first == std::string::npos) {
    out << "[+] Don't have descriptions / input description\n" << std::flush;
    *description = in.ReadLine();
    return Status::Ok();
  }
  size_t begin = first + 2;
  size_t second = title.text.find(": ", begin);
  *description = title.text.substr(
      begin, second == std::string::npos ? std::string::npos : second - begin);
  return Status::Ok();
}

}  // namespace enlist

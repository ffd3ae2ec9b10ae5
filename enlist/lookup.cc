#include "enlist/lookup.h"

#include <cstddef>
#include <string>

#include "enlist/html_title.h"
#include "row/compose.h"
#include "row/repository.h"
#include "row/target.h"

namespace enlist {

using base::Status;

Status ClassifyUrl(const std::string& value, std::string_view code_host,
                   Classification* result) {
  *result = Classification();
  Status status = web::ParseUrl(value, &result->url);
  if (!status.ok()) {
    result->url = web::ParsedUrl();
    return Status::Error(web::ParseFailureMessage(value, status));
  }
  result->repository_page = row::IsCodeHostAsTyped(result->url.host, code_host);
  return Status::Ok();
}

std::optional<std::string> RepositoryName(const web::ParsedUrl& url) {
  std::optional<row::RepositoryPath> repository =
      row::RepositoryOfPath(url.path);
  if (!repository) return std::nullopt;
  return std::move(repository->name);
}

bool TakesRepositoryRow(const Classification& classified) {
  return classified.repository_page && RepositoryName(classified.url);
}

Status PageDescription(const web::ParsedUrl& url, web::PageFetcher& fetcher,
                       TerminalInput& in, std::ostream& out,
                       const cli::Messages& messages, std::string* description,
                       bool* prompted) {
  description->clear();
  if (prompted != nullptr) *prompted = false;
  web::FetchedPage page;
  if (Status fetched = fetcher.Fetch(url, &page); !fetched.ok()) {
    if (fetched.code<web::FetchFailure>() == web::FetchFailure::kBody) {
      return Status::Error("Fail to parse html");
    }
    return fetched;
  }
  if (page.status < 200 || page.status > 299) {
    // An error page has a title too, which would pass for the description.
    messages.Print("the page answered " +
                   web::ScrubCredentials(page.status_text, url) +
                   "; check the URL");
  }

  TitleResult title;
  if (!GetHtmlTitle(page.body, &title).ok()) {
    return Status::Error("Fail to parse html");
  }
  if (!title.found) {
    messages.PrintVerbatim("Fail to get HTML title");
    *description = row::kPlaceholderDescription;
    return Status::Ok();
  }
  size_t first = title.text.find(": ");
  if (first == std::string::npos) {
    out << "[+] Don't have descriptions / input description\n" << std::flush;
    if (prompted != nullptr) *prompted = true;
    *description = in.ReadLine();
    return Status::Ok();
  }
  // All after the first ": ": the title's own colons belong to the
  // description.
  *description = title.text.substr(first + 2);
  return Status::Ok();
}

}  // namespace enlist

#ifndef ENLIST_LOOKUP_H_
#define ENLIST_LOOKUP_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "catalog/status.h"
#include "enlist/terminal_input.h"
#include "web/page_fetcher.h"
#include "web/url.h"

namespace enlist {

struct Classification {
  catalog::Status status;  // "parse \"<value>\": <reason>" for a non-URL
  web::ParsedUrl url;
  bool repository_page = false;
};

// Parses the -url value and tells whether it is a repository page: its host
// equals `code_host` byte for byte. Fails with "parse \"<value>\": <reason>"
// (the value quoted with backslash escapes) when the value is not a URL.
Classification classifyUrl(const std::string& value,
                           std::string_view code_host);

// Returns the third piece of the decoded path split at every "/" (for
// /owner/repo/tree/main, "repo"), or std::nullopt when the path has fewer
// than three pieces and so names no repository.
std::optional<std::string> repositoryName(const web::ParsedUrl& url);

struct Description {
  catalog::Status
      status;  // the abort message: "Get ..." or "Fail to parse html"
  std::string text;
};

// Fetches the page `url` with `fetcher` and cuts its description out of the
// page's title: the piece between the first and second ": ". For a title
// without ": " prints the description prompt on `out` and reads the answer
// from `in`; for a page without a title writes "Fail to get HTML title" on
// `err` and gives "asdf". Fails when the fetch or the reading of the body
// fails, or when the title search cannot read the page ("Fail to parse
// html" for both); the caller prints the message and aborts the run.
Description pageDescription(const std::string& url, web::PageFetcher& fetcher,
                            TerminalInput& in, std::ostream& out,
                            std::ostream& err);

}  // namespace enlist

#endif  // ENLIST_LOOKUP_H_

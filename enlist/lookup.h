#ifndef ENLIST_LOOKUP_H_
#define ENLIST_LOOKUP_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/status.h"
#include "cli/messages.h"
#include "enlist/terminal_input.h"
#include "web/page_fetcher.h"
#include "web/url.h"

namespace enlist {

struct Classification {
  web::ParsedUrl url;  // what the lookup, the fetch and the row use
  bool repository_page = false;
};

// Parses the -url value and tells whether it is a repository page: its host
// equals `code_host` byte for byte. Fails with "parse \"<value>\": <reason>"
// (the value quoted with backslash escapes) when the value is not a URL;
// `*result` is then empty.
base::Status ClassifyUrl(const std::string& value, std::string_view code_host,
                         Classification* result);

// Returns the repository's name that the decoded path names: its third
// piece split at every "/" (for /owner/repo/tree/main, "repo"), or
// std::nullopt when the path names no repository (row::RepositoryOfPath:
// an organisation or user page, an empty name).
std::optional<std::string> RepositoryName(const web::ParsedUrl& url);

// Fetches the page `url` with `fetcher` and sets `*description` to all of
// the page's title after its first ": ". For a title without ": " prints
// the description prompt on `out` and reads the answer from `in`; for a
// page without a title prints "Fail to get HTML title" as it stands through
// `messages` and gives row::kPlaceholderDescription ("asdf"). A page that
// answers with a status outside 2xx is read all the same, after the message
// "the page answered <status>; check the URL" through `messages` ("404 Not
// Found", credentials of `url` hidden). Sets `*prompted`, when not null, to
// whether the prompt was shown. Fails with the fetcher's message when the
// request fails, and with "Fail to parse html" when the reading of the body
// fails or the title search cannot read the page; the caller prints the message
// and aborts the run.
base::Status PageDescription(const web::ParsedUrl& url,
                             web::PageFetcher& fetcher, TerminalInput& in,
                             std::ostream& out, const cli::Messages& messages,
                             std::string* description,
                             bool* prompted = nullptr);

// Whether the row of the classified URL takes the repository layout: a
// repository page whose path names a repository (RepositoryName).
bool TakesRepositoryRow(const Classification& classified);

}  // namespace enlist

#endif  // ENLIST_LOOKUP_H_

#ifndef ENLIST_DIALOGUE_H_
#define ENLIST_DIALOGUE_H_

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/byte_source.h"
#include "enlist/settings.h"
#include "web/page_fetcher.h"

namespace enlist {

// Makes the fetcher of a repository page; called at most once per run, and
// only for a repository page.
using FetcherFactory = std::function<std::unique_ptr<web::PageFetcher>()>;

// Where a run reads and writes. The real program passes standard input,
// std::cout, std::cerr and web::MakeHttpFetcher; tests pass strings and fakes.
struct DialogueIo {
  catalog::ByteSource* input = nullptr;  // the answers
  std::ostream* out = nullptr;           // dialogue and progress
  std::ostream* err = nullptr;           // usage, errors, aborts
  FetcherFactory make_fetcher;
  std::string_view code_host = kCodeHostingHost;
  std::string_view badge_base = kBadgeServiceBaseUrl;
};

// Runs enlist once in the current directory: `args` is the whole command
// line, argument zero included. Reads the options, obtains name and
// description (from the repository page or by asking), shows the type menu
// from type.lst, asks for the type and the method, stores the entry in
// data.json and prints the header lines with -isFirst. Returns the exit
// status: 0 after a normal run or a command line that sets no option; 2
// after a command-line error, a help request, a value that is no URL, a
// failed page lookup, or a data.json that refuses the store (checked before
// the first prompt and again by the store itself).
int RunEnlist(const std::vector<std::string>& args, const DialogueIo& io);

}  // namespace enlist

#endif  // ENLIST_DIALOGUE_H_

#ifndef ENLIST_DIALOGUE_H_
#define ENLIST_DIALOGUE_H_

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "enlist/settings.h"
#include "web/page_fetcher.h"

namespace enlist {

// The program's name, which its messages begin with.
inline constexpr char kProgramName[] = "enlist";

// Makes the fetcher of a repository page; called at most once per run, and
// only for a repository page.
using FetcherFactory = std::function<std::unique_ptr<web::PageFetcher>()>;

// Where a run reads and writes. The real program passes standard input,
// std::cout, std::cerr and web::MakeHttpFetcher; tests pass strings and fakes.
struct DialogueIo {
  base::ByteSource* input = nullptr;  // the answers
  std::ostream* out = nullptr;        // dialogue and progress
  std::ostream* err = nullptr;        // usage and messages (cli::Messages)
  // When not null, the file that the run's memory grows with, named as the
  // run comes to it (type.lst for the menu, the list of -import), for the
  // main's cli::RunMain to name when memory runs out.
  std::string* grows = nullptr;
  FetcherFactory make_fetcher;
  std::string_view code_host = kCodeHostingHost;
  std::string_view badge_base = kBadgeServiceBaseUrl;
};

// Runs enlist once in the current directory: `args` is the whole command
// line, argument zero included. Reads the options, obtains name and
// description (given as options, from the repository page or by asking),
// shows the type menu from type.lst, asks for the type and the method (each
// prompt only for an answer not given as an option), stores the entry in
// data.json and prints the header lines with -isFirst. A store that replaces
// an entry whose link leads elsewhere says so on `err` ("enlist: replaced
// \"<name>\", which linked <URL>"). A run given any answer as an option
// stores nothing when a prompt still asked finds the input at its end
// ("enlist: standard input ended at the type prompt; give -type"). -remove
// removes an entry instead; -edit changes the fields given of one, keeping
// the rest, and prints "[+] Edited \"<name>\": <fields>" or "[+] Renamed
// \"<old>\" to \"<new>\"" (see EditedRecord and store::EditEntry); -version
// prints "enlist <version>"; -import adds the tools of a Markdown list
// instead, with RunImport's output and exit status (1 when items were left
// out). Returns the exit status: 0 after a normal run,
// a removal, an edit, -version or a command line that sets no option; 2
// after a command-line error, a help request, an answer option that a row
// cannot hold, a value that is no URL, a name taken from a repository URL
// under which another tool is stored, a type that type.lst lacks, an
// answer too long or missing, a failed page lookup, an entry to remove or
// edit that is not there, an edit that cannot be made, or a data.json that
// refuses the store (checked before the first prompt and again by the
// store itself).
int RunEnlist(const std::vector<std::string>& args, const DialogueIo& io);

}  // namespace enlist

#endif  // ENLIST_DIALOGUE_H_

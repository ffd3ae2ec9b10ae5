#include "tabulate/driver.h"

#include <cerrno>
#include <iostream>
#include <new>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "base/str_cat.h"
#include "catalog/list_files.h"
#include "cli/common_options.h"
#include "cli/messages.h"
#include "cli/run_main.h"
#include "cli/standard_output.h"
#include "files/directory_lock.h"
#include "files/fd_output.h"
#include "files/file_util.h"
#include "list/catalogue.h"
#include "readme/grouping.h"
#include "readme/readme.h"
#include "tabulate/command_line.h"
#include "tabulate/open_files.h"

namespace tabulate {
namespace {

using list::PublishableEntries;
using readme::Document;
using readme::GroupTable;

constexpr char kProgram[] = "tabulate";
// How a run that publishes nothing ends.
constexpr char kNotWritten[] = "README.md not written";
constexpr char kBanner[] = "======================result====================";
constexpr char kClosingLines[] =
    "[+] Patched README.md file\n"
    "[+] Please check README file and git push\n"
    "[ copy/paste this ] git add data.json README.md ; git commit -m "
    "'tabulate'; git push -u origin master\n";
// Enough to show what is wrong without flooding the terminal when a whole
// catalogue is of another shape.
constexpr std::size_t kMaxProblemsShown = 20;
// The exit status of a command line that tabulate does not take, and of a
// run whose standard output could not be written, as in enlist and vet.
constexpr int kExitBadUse = 2;
constexpr int kExitWriteFailed = 2;

// Takes every byte and keeps none: where the progress of a quiet run goes.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize size) override {
    return size;
  }
};

// Where the lines of a run go: those that report a failure to `out`, the
// rest to `progress`, which is `out` unless the run is quiet.
struct Output {
  std::ostream& out;
  std::ostream& progress;
  bool quiet;

  // The line that reports a successful open of `path`; none when quiet.
  std::string OpenedLine(const std::string& path) const {
    return quiet ? std::string() : catalog::OpenedLine(path);
  }
};

void OpenTypeList(OpenFiles& files, const Output& output) {
  // Only opened and reported: a failed open is its line alone.
  int fd = -1;
  files.OpenForReading(catalog::kTypeList,
                       output.OpenedLine(catalog::kTypeList), output.out, &fd,
                       files::OpenKind::kRegularFile);
}

void PrintEmptyGroupTable(std::ostream& out) {
  readme::PrintGroupTable(GroupTable(), out);
  out << '\n';
}

// What keeps a file from being read: the fault of the file itself, or
// "cannot be read: <reason>".
std::string ReadProblem(const base::Status& failure) {
  if (failure.code<files::FileFault>()) return failure.message();
  return files::CannotBeReadText(failure);
}

// Opens, reads and checks data.json. A missing file is an empty catalogue;
// one that exists but cannot be opened or read is a fault, since publishing
// it as empty would drop every entry. *missing tells whether the file does
// not exist. The entries refer to the text, left in *text.
PublishableEntries LoadDataJson(OpenFiles& files, std::string* text,
                                const Output& output, bool* missing) {
  int fd = -1;
  base::Status opened = files.OpenForReading(
      catalog::kDataJson, output.OpenedLine(catalog::kDataJson), output.out,
      &fd);
  *missing = opened.error_number() == ENOENT;
  PublishableEntries loaded;
  if (!opened.ok()) {
    if (!*missing) {
      loaded.problems.push_back(ReadProblem(opened));
    }
    return loaded;
  }
  if (base::Status read = files::ReadAll(fd, text); !read.ok()) {
    loaded.problems.push_back(ReadProblem(read));
    return loaded;
  }
  // A catalogue that the memory cannot hold decoded is one that cannot be
  // published, reported with the others (status 1, the files closed);
  // memory running out anywhere else ends the run in cli::RunMain.
  try {
    return list::LoadCatalogue(text);
  } catch (const std::bad_alloc&) {
    loaded.problems.push_back(ReadProblem(
        files::FileFaultError(files::FileFault::kTooLargeForMemory)));
    return loaded;
  }
}

void ReportBrokenCatalogue(const PublishableEntries& catalogue,
                           std::ostream& out, const cli::Messages& messages) {
  const std::vector<std::string>& problems = catalogue.problems;
  out.flush();  // so that a terminal shows the lines in their order
  if (!catalogue.no_catalogue.empty()) {
    messages.Print(catalogue.no_catalogue);
  }
  const std::string in_catalogue = std::string(catalog::kDataJson) + ": ";
  for (std::size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
    messages.Print(in_catalogue + problems[i]);
  }
  if (problems.size() > kMaxProblemsShown) {
    messages.Print(in_catalogue + "and " +
                   std::to_string(problems.size() - kMaxProblemsShown) +
                   " more problems");
  }
  messages.Print(kNotWritten);
}

// The rows go out by reference; the flush writes them while they are
// surely alive.
Document PrintTableText(const GroupTable& groups, std::ostream& out) {
  Document document(groups);
  files::PutPieces(document.table(), out);
  out << '\n';
  out.flush();
  return document;
}

// The document of the catalogue's entries, grouped and sorted. Unless the
// run is quiet, each entry's group is printed as it joins it, then the
// sorted table; a quiet run makes the same document from the order of the
// groups alone, printing nothing and building no group's printed form.
Document GroupAndSort(const PublishableEntries& catalogue,
                      const Output& output) {
  if (output.quiet) return Document(catalogue.entries);
  GroupTable groups = readme::GroupEntries(catalogue.entries, output.progress);
  return PrintTableText(groups, output.progress);
}

// Opens and reads a template into *text. A failed open is reported on `out`
// and gives an empty text, as a missing template always did. A template
// that opens but cannot be read whole gives its fault in *problems: a
// README.md with part of its head or foot would be a wrong result.
void ReadTemplate(OpenFiles& files, const std::string& path, std::string* text,
                  std::ostream& out, std::vector<std::string>* problems) {
  int fd = -1;
  if (!files.OpenForReading(path, "", out, &fd, files::OpenKind::kRegularFile)
           .ok()) {
    return;  // its line is the report
  }
  if (base::Status read = files::ReadAll(fd, text); !read.ok()) {
    problems->push_back(path + ": " + ReadProblem(read));
  }
}

void ReportUnreadTemplates(const std::vector<std::string>& problems,
                           std::ostream& out, const cli::Messages& messages) {
  out.flush();  // so that a terminal shows the lines in their order
  for (const std::string& problem : problems) messages.Print(problem);
  messages.Print(kNotWritten);
}

bool WriteReadme(std::span<const std::string_view> document,
                 std::ostream& out) {
  // Under the lock no other run replaces README.md here, so any temporary
  // file of ours is what a killed run left. Without the lock README.md is
  // written all the same, as it always was, and nothing is removed.
  files::DirectoryLock lock;
  std::string target = catalog::kReadme;
  if (lock.Lock(catalog::kReadme).ok()) {
    files::RemoveLeftoverTemporaries(lock.target());
    target = lock.target();
  }
  base::Status written = files::ReplaceFile(catalog::kReadme, target, document);
  if (!written.ok()) out << written.message() << '\n';
  return written.ok();
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
  // The command line, read before any file is opened; a request for help or
  // the version touches no file.
  cli::Messages messages(kProgram, err);
  std::string program = args.empty() ? kProgram : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1),
                                args.end());
  CommandLine line;
  if (base::Status read = ReadCommandLine(rest, &line); !read.ok()) {
    messages.Print(read.message());
    err << UsageText(program);
    err.flush();
    return kExitBadUse;
  }
  switch (line.request) {
    case Request::kHelp:
      err << UsageText(program);
      err.flush();
      return 0;
    case Request::kVersion:
      out << cli::VersionLine(kProgram);
      return 0;
    case Request::kRun:
      break;
  }
  DiscardBuffer discarded;
  std::ostream quiet_progress(&discarded);
  Output output{out, line.quiet ? quiet_progress : out, line.quiet};
  OpenFiles files;
  // The type list is only opened and reported; none of it reaches the output.
  OpenTypeList(files, output);
  // The group table before any entry joins it: always "map[]".
  PrintEmptyGroupTable(output.progress);
  // The catalogue, or the faults that keep it from being published.
  std::string text;
  bool missing = false;
  PublishableEntries catalogue = LoadDataJson(files, &text, output, &missing);
  // Without a catalogue there is no list here: an empty table would replace
  // whatever README.md this folder has, or make one it never had.
  if (missing) {
    out.flush();
    messages.Print(
        base::StrCat({"no ", catalog::kDataJson, " here: nothing written"}));
    return 1;
  }
  if (!catalogue.no_catalogue.empty() || !catalogue.problems.empty()) {
    ReportBrokenCatalogue(catalogue, out, messages);
    return 1;
  }
  // One line per entry, its group before it joined, then the sorted table.
  Document document = GroupAndSort(catalogue, output);
  // The templates around it, read as raw bytes, each whole or not at all.
  std::string head;
  std::string foot;
  std::vector<std::string> unread;
  ReadTemplate(files, catalog::kHeadTemplate, &head, out, &unread);
  ReadTemplate(files, catalog::kFootTemplate, &foot, out, &unread);
  if (!unread.empty()) {
    ReportUnreadTemplates(unread, out, messages);
    return 1;
  }
  std::span<const std::string_view> whole = document.Join(head, foot);
  output.progress << kBanner << '\n';
  // README.md is replaced whole or not at all.
  if (!WriteReadme(whole, out)) return 1;
  output.progress << kClosingLines;
  // Every file the run opened, the last opened first.
  files.CloseAll();
  return 0;
}

int Main(const std::vector<std::string>& args) {
  cli::StandardOutput output;
  // The catalogue is what a run's memory grows with.
  std::string grows = catalog::kDataJson;
  int status =
      cli::RunMain(cli::Messages(kProgram, std::cerr), output.stream(), &grows,
                   [&] { return Run(args, output.stream(), std::cerr); });
  // Told last and once: the run went on after the failed write, since
  // README.md matters more than the progress lines that were lost.
  if (!output.Finish(kProgram, std::cerr) && status == 0) {
    status = kExitWriteFailed;
  }
  return status;
}

}  // namespace tabulate

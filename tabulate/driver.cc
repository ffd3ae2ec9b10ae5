#include "tabulate/driver.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <utility>

#include "catalog/file_util.h"
#include "catalog/status.h"
#include "tabulate/fd_output.h"
#include "tabulate/grouping.h"
#include "tabulate/open_files.h"
#include "tabulate/readme.h"

namespace tabulate {
namespace {

constexpr char kBanner[] = "======================result====================";
constexpr char kClosingLines[] =
    "[+] Patched README.md file\n"
    "[+] Please check README file and git push\n"
    "[ copy/paste this ] git add data.json README.md ; git commit -m "
    "'tabulate'; git push -u origin master\n";
// Enough to show what is wrong without flooding the terminal when a whole
// catalogue is of another shape.
constexpr std::size_t kMaxProblemsShown = 20;
// Room kept behind the table text for the templates, so that the document
// is made in place: a table of 20 MB is then held once, not twice. Larger
// templates still work, at the price of one copy.
constexpr std::size_t kTemplateRoom = 64 << 10;

void OpenTypeList(OpenFiles& files, std::ostream& out) {
  files.OpenForReading("type.lst", "Successfully Opened type.lst", out);
}

void PrintEmptyGroupTable(std::ostream& out) {
  PrintGroupTable(GroupTable(), out);
  out << '\n';
}

// Opens, reads and checks data.json. A missing file is an empty catalogue;
// one that exists but cannot be opened or read is a fault, since publishing
// it as empty would drop every entry.
LoadedCatalogue LoadDataJson(OpenFiles& files, std::ostream& out) {
  int open_error = 0;
  int fd = files.OpenForReading("data.json", "Successfully Opened data.json",
                                out, &open_error);
  LoadedCatalogue loaded;
  if (fd < 0) {
    if (open_error != ENOENT) {
      loaded.problems.push_back("cannot be read: " +
                                catalog::ErrnoText(open_error));
    }
    return loaded;
  }
  std::string text;
  if (int read_error = ReadWhole(fd, &text); read_error != 0) {
    loaded.problems.push_back("cannot be read: " +
                              catalog::ErrnoText(read_error));
    return loaded;
  }
  return LoadCatalogue(std::move(text));
}

void ReportBrokenCatalogue(const std::vector<std::string>& problems,
                           std::ostream& out, std::ostream& err) {
  out.flush();  // so that a terminal shows the lines in their order
  for (std::size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
    err << "tabulate: data.json: " << problems[i] << '\n';
  }
  if (problems.size() > kMaxProblemsShown) {
    err << "tabulate: data.json: and " << problems.size() - kMaxProblemsShown
        << " more problems\n";
  }
  err << "tabulate: README.md not written\n";
  err.flush();
}

// Builds the table text and prints it, releasing the groups: from here on
// only the text is needed.
std::string PrintTableText(GroupTable groups, std::ostream& out) {
  std::string table = BuildTableText(groups, kTemplateRoom);
  GroupTable().swap(groups);
  out << table << '\n';
  return table;
}

// Opens and reads a template; a failed open is reported and gives an empty
// text, and so does a failed read, silently, after the bytes read before it.
std::string ReadTemplate(OpenFiles& files, const std::string& path,
                         std::ostream& out) {
  std::string text;
  ReadWhole(files.OpenForReading(path, "", out), &text);
  return text;
}

bool WriteReadme(const std::string& document, std::ostream& out) {
  catalog::Status written = catalog::ReplaceFile("README.md", document);
  if (!written.ok()) out << written.message() << '\n';
  return written.ok();
}

}  // namespace

int Run(std::ostream& out, std::ostream& err) {
  OpenFiles files;
  // The type list is only opened and reported; none of it reaches the output.
  OpenTypeList(files, out);
  // The group table before any entry joins it: always "map[]".
  PrintEmptyGroupTable(out);
  // The catalogue, or the faults that keep it from being published.
  LoadedCatalogue catalogue = LoadDataJson(files, out);
  if (!catalogue.problems.empty()) {
    ReportBrokenCatalogue(catalogue.problems, out, err);
    return 1;
  }
  // One line per entry: its group before it joined.
  GroupTable groups = GroupEntries(std::move(catalogue.entries), out);
  // The sorted table, printed once.
  std::string table = PrintTableText(std::move(groups), out);
  // The templates around it, read as raw bytes.
  std::string head = ReadTemplate(files, "template/head.md", out);
  std::string foot = ReadTemplate(files, "template/foot.md", out);
  std::string document = JoinDocument(head, std::move(table), foot);
  out << kBanner << '\n';
  // README.md is replaced whole or not at all.
  if (!WriteReadme(document, out)) return 1;
  out << kClosingLines;
  // Every file the run opened, the last opened first.
  files.CloseAll();
  return 0;
}

int Main() {
  FdOutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  int status = Run(out, std::cerr);
  out.flush();
  return status;
}

}  // namespace tabulate

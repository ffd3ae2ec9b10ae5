#include "vet/driver.h"

#include "vet/checks.h"
#include "vet/flags.h"
#include "vet/list.h"
#include "vet/report.h"
#include "vet/settings.h"

namespace vet {
namespace {

constexpr int kExitBadUse = 2;

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
  // The command line.
  std::string program = args.empty() ? "vet" : args[0];
  FlagsResult flags = ParseFlags(std::vector<std::string>(
      args.begin() + (args.empty() ? 0 : 1), args.end()));
  switch (flags.outcome) {
    case FlagsResult::Outcome::kHelp:
      err << UsageText(program);
      return 0;
    case FlagsResult::Outcome::kVersion:
      out << "vet " << kVersion << '\n';
      return 0;
    case FlagsResult::Outcome::kError:
      err << "vet: " << flags.error << '\n' << UsageText(program);
      return kExitBadUse;
    case FlagsResult::Outcome::kRun:
      break;
  }
  const Options& options = flags.options;

  // The list's files, read once.
  ListFiles files;
  if (catalog::Status read = ReadListFiles(options.dir, &files); !read.ok()) {
    err << "vet: " << read.message() << '\n';
    return kExitBadUse;
  }

  // Every rule over them.
  Catalogue catalogue;
  Report report = CheckList(files, kCodeHostingHost, &catalogue);

  // The report, and the verdict as the exit status.
  out << (options.json ? JsonReport(report) : TextReport(report));
  out.flush();
  return ExitStatus(report);
}

}  // namespace vet

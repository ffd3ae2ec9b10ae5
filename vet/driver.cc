#include "vet/driver.h"

#include <unistd.h>

#include "cli/version.h"
#include "vet/changed.h"
#include "vet/checks.h"
#include "vet/file_names.h"
#include "vet/flags.h"
#include "vet/github_report.h"
#include "vet/link_rule.h"
#include "vet/list.h"
#include "vet/policy.h"
#include "vet/policy_rule.h"
#include "vet/progress_bar.h"
#include "vet/report.h"
#include "vet/settings.h"
#include "vet/summary_report.h"
#include "vet/template_links.h"
#include "web/descriptors.h"

namespace vet {
namespace {

constexpr int kExitBadUse = 2;

// The policy: the file of -policy, else the list's own when it has one,
// named as the user would open it.
catalog::Status LoadRunPolicy(const Options& options, Policy* policy) {
  if (options.policy) {
    return LoadPolicy(*options.policy, *options.policy, false, policy);
  }
  std::string path = options.dir + "/" + kPolicyFile;
  return LoadPolicy(path, PathInList(options.dir, kPolicyFile), true, policy);
}

// The link check of -links, with a progress bar on standard error while it
// runs. The command line wins over the policy.
catalog::Status CheckLinks(const Catalogue& catalogue, const LinkScope& scope,
                           const Options& options, const Policy& policy,
                           Report* report) {
  // Every descriptor the system allows: what is not there is the check's
  // failure, never a dead link.
  web::RaiseOpenFileLimit();
  web::LinkCheckOptions link_options;
  link_options.jobs = options.jobs;
  link_options.timeout_seconds = options.timeout_seconds;
  ApplyPolicy(policy, std::string("vet/") + cli::kVersion, &link_options);
  if (options.timeout_given) {
    link_options.timeout_seconds = options.timeout_seconds;
  }
  ProgressBar bar(STDERR_FILENO);
  catalog::Status checked = CheckLinkRule(
      catalogue, scope, link_options,
      [&bar](const web::LinkProgress& progress) { bar.Update(progress); },
      report);
  bar.Finish();
  return checked;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
  // The command line.
  std::string program = args.empty() ? "vet" : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1),
                                args.end());
  Options options;
  if (catalog::Status parsed = ParseFlags(rest, &options); !parsed.ok()) {
    err << "vet: " << parsed.message() << '\n' << UsageText(program);
    return kExitBadUse;
  }
  if (options.help) {
    err << UsageText(program);
    return 0;
  }
  if (options.version) {
    out << "vet " << cli::kVersion << '\n';
    return 0;
  }

  // The summary's file first: a run that could not write it is not begun.
  SummaryFile summary;
  if (!options.summary.empty()) {
    if (catalog::Status opened = summary.Open(options.summary); !opened.ok()) {
      err << "vet: " << opened.message() << '\n';
      return kExitBadUse;
    }
  }

  // The list's files, read once.
  ListFiles files;
  if (catalog::Status read = ReadListFiles(options.dir, &files); !read.ok()) {
    err << "vet: " << read.message() << '\n';
    return kExitBadUse;
  }

  // A policy that is not valid is a usage error, shown as its own line.
  Policy policy;
  if (catalog::Status read = LoadRunPolicy(options, &policy); !read.ok()) {
    err << (read.code<PolicyFault>() == PolicyFault::kInvalid ? "" : "vet: ")
        << read.message() << '\n';
    return kExitBadUse;
  }

  // Every rule over them.
  Catalogue catalogue;
  Report report = CheckList(&files, kCodeHostingHost, &catalogue);
  LinkScope scope;
  if (options.links) {
    scope.template_links = FindTemplateLinks(files);
    CheckTemplateFiles(options.dir, scope.template_links, &report.problems);
  }
  if (!options.changed.empty()) {
    if (catalog::Status narrowed =
            NarrowToChanges(options.dir, options.changed, catalogue, &scope);
        !narrowed.ok()) {
      err << "vet: -changed " << options.changed << ": " << narrowed.message()
          << '\n';
      return kExitBadUse;
    }
  }
  if (options.links) {
    if (catalog::Status checked =
            CheckLinks(catalogue, scope, options, policy, &report);
        !checked.ok()) {
      err << "vet: " << checked.message() << '\n';
      return kExitBadUse;
    }
  }
  NameFilesInList(options.dir, &report);
  // The policy file is already named as the user opens it.
  CheckExcludePatterns(policy, catalogue, scope.template_links,
                       &report.problems);
  SortProblems(&report.problems);

  // The report, and the verdict as the exit status.
  out << (options.json     ? JsonReport(report)
          : options.github ? GithubReport(report)
                           : TextReport(report));
  out.flush();
  if (!options.summary.empty()) {
    if (catalog::Status written =
            summary.Append(SummaryMarkdown(report, options.dir));
        !written.ok()) {
      err << "vet: " << written.message() << '\n';
      return kExitBadUse;
    }
  }
  return ExitStatus(report);
}

}  // namespace vet

#include "vet/run/driver.h"

#include <unistd.h>

#include <ctime>
#include <utility>

#include "cli/common_options.h"
#include "cli/messages.h"
#include "cli/run_main.h"
#include "cli/version.h"
#include "files/file_util.h"
#include "list/list.h"
#include "list/path_in_list.h"
#include "vet/network/cache.h"
#include "vet/network/link_rule.h"
#include "vet/network/repos_rule.h"
#include "vet/policy/list_repositories.h"
#include "vet/policy/policy.h"
#include "vet/policy/policy_rule.h"
#include "vet/reports/file_names.h"
#include "vet/reports/github_report.h"
#include "vet/reports/report.h"
#include "vet/reports/summary_report.h"
#include "vet/rules/checks.h"
#include "vet/rules/template_links.h"
#include "vet/run/flags.h"
#include "vet/run/progress_bar.h"
#include "vet/run/written_files.h"
#include "vet/scope/changed.h"
#include "vet/settings.h"
#include "web/descriptors.h"
#include "web/proxy.h"

namespace vet {
namespace {

constexpr int kExitBadUse = 2;

// The policy: the file of -policy, else the list's own when it has one,
// named as the user would open it, which must stay inside the list.
base::Status LoadRunPolicy(const Options& options, const list::ListFiles& files,
                           Policy* policy) {
  if (options.policy) {
    return LoadPolicy(*options.policy, *options.policy, false, policy);
  }
  std::string path = options.dir + "/" + kPolicyFile;
  return LoadPolicy(path, list::PathInList(options.dir, kPolicyFile), true,
                    policy, files.root);
}

// The files that vet writes, checked before anything is read: neither may
// be a file of the list, which a pull request's vet run must never change.
base::Status CheckWrittenFiles(const Options& options) {
  if (!options.summary.empty()) {
    if (base::Status checked = CheckNotListFile("-summary", options.summary,
                                                options.dir, options.policy);
        !checked.ok()) {
      return checked;
    }
  }
  if (!options.cache.empty()) {
    return CheckNotListFile("-cache", options.cache, options.dir,
                            options.policy);
  }
  return base::Status::Ok();
}

// The line of a run that ran out of memory: the catalogue is what grows.
std::string TooLargeText(const Options& options) {
  return list::PathInList(options.dir, catalog::kDataJson) + ": " +
         files::FileFaultError(files::FileFault::kTooLargeForMemory).message();
}

// The options of the link check: the command line wins over the policy.
web::LinkCheckOptions LinkOptions(const Options& options,
                                  const Policy& policy) {
  web::LinkCheckOptions link_options;
  link_options.jobs = options.jobs;
  link_options.timeout_seconds = options.timeout_seconds;
  ApplyPolicy(policy, std::string("vet/") + cli::kVersion, &link_options);
  if (options.timeout_given) {
    link_options.timeout_seconds = options.timeout_seconds;
  }
  return link_options;
}

// A warning of the cache file about itself.
Problem CacheProblem(const std::string& path, std::string message) {
  Problem problem = FileProblem(path, "cache", std::move(message));
  problem.severity = Severity::kWarning;
  return problem;
}

// Writes this run's results to the cache file `path` when `ours` (LoadCache
// found none there, or one of vet's); a file that is not vet's is left as
// it was, told through `messages`, and a failed write is a warning.
void KeepCache(const std::string& path, const ResultCache& cache, bool ours,
               const cli::Messages& messages, std::vector<Problem>* problems) {
  base::Status saved = ours ? SaveCache(path, cache)
                            : base::Status::Error("", CacheFault::kNotCache);
  if (saved.code<CacheFault>() == CacheFault::kNotCache) {
    messages.Print("-cache " + path + ": not a cache file of vet; not written");
  } else if (!saved.ok()) {
    problems->push_back(CacheProblem(path, "not written: " + saved.message()));
  }
}

// The network checks of the entries in `scope` (-repos, then -links), with
// a progress bar on standard error while they run.
base::Status CheckNetwork(const list::LoadedEntries& catalogue,
                          const ListRepositories& repositories,
                          const LinkScope& scope, const Options& options,
                          const Policy& policy,
                          const web::LinkCheckOptions& link_options,
                          ResultCache* cache, Report* report) {
  ProgressBar bar(STDERR_FILENO);
  if (options.repos) {
    // Each host's token from its variables.
    ReposRunOptions run;
    // The bound of -timeout, or else of the policy, as for the links.
    run.timeout_seconds = link_options.timeout_seconds;
    run.now = std::time(nullptr);
    run.cache = cache;
    run.entries = scope.entries;
    if (base::Status checked = CheckReposRule(
            catalogue, repositories, policy.repos, run,
            [&bar](const ReposProgress& progress) {
              bar.UpdateRepos(progress.done, progress.total);
            },
            report);
        !checked.ok()) {
      return checked;
    }
  }
  if (options.links) {
    // Every descriptor the system allows: what is not there is the check's
    // failure, never a dead link.
    web::RaiseOpenFileLimit();
    // The repository pages are asked through the API alone.
    LinkScope links = scope;
    if (options.repos) {
      links.entries.resize(catalogue.entries.size(), scope.entries.empty());
      for (size_t i = 0; i < catalogue.entries.size(); ++i) {
        if (repositories.of_entries[i]) links.entries[i] = false;
      }
    }
    if (base::Status checked = CheckLinkRule(
            catalogue, links, link_options,
            [&bar](const web::LinkProgress& progress) { bar.Update(progress); },
            report, cache);
        !checked.ok()) {
      return checked;
    }
  }
  bar.Finish();
  return base::Status::Ok();
}

// The run of a command line that asks for one, past its flags.
int RunChecks(const Options& options, std::ostream& out,
              const cli::Messages& messages) {
  // The files to write, none of the list's; the summary's file opened first:
  // a run that could not write it is not begun.
  if (base::Status checked = CheckWrittenFiles(options); !checked.ok()) {
    messages.Print(checked.message());
    return kExitBadUse;
  }
  SummaryFile summary;
  if (!options.summary.empty()) {
    if (base::Status opened = summary.Open(options.summary); !opened.ok()) {
      messages.Print(opened.message());
      return kExitBadUse;
    }
  }

  // The list's files, read once.
  list::ListFiles files;
  if (base::Status read = list::ReadListFiles(options.dir, &files);
      !read.ok()) {
    messages.Print(read.message());
    return kExitBadUse;
  }
  if (files.data_json.status.code<files::FileFault>() ==
      files::FileFault::kTooLargeForMemory) {
    messages.Print(TooLargeText(options));
    return kExitBadUse;
  }

  // A policy that is not valid is a usage error, shown as its own line,
  // which names the policy file where its fault is.
  Policy policy;
  if (base::Status read = LoadRunPolicy(options, files, &policy); !read.ok()) {
    if (read.code<PolicyFault>() == PolicyFault::kInvalid) {
      messages.PrintVerbatim(read.message());
    } else {
      messages.Print(read.message());
    }
    return kExitBadUse;
  }

  // Every rule over them.
  list::LoadedEntries catalogue;
  Report report = CheckList(&files, kCodeHostingHost, &catalogue);
  // The templates' links: for the link check, and for the exclude patterns,
  // which may be there for a template's link alone.
  std::vector<TemplateLink> template_links;
  if (options.links || !policy.exclude.empty()) {
    template_links = FindTemplateLinks(files);
  }
  LinkScope scope;
  if (options.links) {
    scope.template_links = template_links;
    CheckTemplateFiles(options.dir, scope.template_links, &report.problems);
  }
  if (!options.changed.empty()) {
    if (base::Status narrowed =
            NarrowToChanges(options.dir, options.changed, catalogue, &scope);
        !narrowed.ok()) {
      messages.Print("-changed " + options.changed + ": " + narrowed.message());
      return kExitBadUse;
    }
  }

  // The entries' repositories, for the repository check, the link check
  // that leaves their pages to it, and the unused allow entries.
  ListRepositories repositories;
  if (options.repos || !policy.repos.allow.empty()) {
    repositories =
        FindListRepositories(catalogue, kCodeHostingHost, policy.repos);
  }

  // The network checks, through the cache of earlier runs when there is one.
  // The cache file is named as given, not as a file of the list; one that
  // is not vet's own is not written over.
  std::vector<Problem> cache_problems;
  if (options.links || options.repos) {
    web::LinkCheckOptions link_options = LinkOptions(options, policy);
    ResultCache cache(std::time(nullptr), policy.cache.max_age_hours * 3600,
                      LinkVerdictBasis(link_options));
    bool cached = !options.cache.empty();
    bool ours = false;
    if (cached) {
      if (base::Status loaded = LoadCache(options.cache, &cache, &ours);
          !loaded.ok()) {
        cache_problems.push_back(CacheProblem(options.cache, loaded.message()));
      }
    }
    if (base::Status checked =
            CheckNetwork(catalogue, repositories, scope, options, policy,
                         link_options, cached ? &cache : nullptr, &report);
        !checked.ok()) {
      messages.Print(checked.message());
      return kExitBadUse;
    }
    if (cached)
      KeepCache(options.cache, cache, ours, messages, &cache_problems);
  }
  NameFilesInList(options.dir, &report);
  // The policy file is already named as the user opens it. Its patterns are
  // held against the whole list, whatever -changed left to check.
  CheckExcludePatterns(policy, catalogue, template_links, &report.problems);
  CheckAllowedRepositories(policy, catalogue, repositories, &report.problems);
  for (Problem& problem : cache_problems) {
    report.problems.push_back(std::move(problem));
  }
  SortProblems(&report.problems);

  // The report, and the verdict as the exit status.
  out << (options.json     ? JsonReport(report)
          : options.github ? GithubReport(report)
                           : TextReport(report));
  out.flush();
  if (!options.summary.empty()) {
    if (base::Status written =
            summary.Append(SummaryMarkdown(report, options.dir));
        !written.ok()) {
      messages.Print(written.message());
      return kExitBadUse;
    }
  }
  return ExitStatus(report);
}

// The command line, then the checks it asks for. `*grows` is set to the
// path of the list's data.json once the command line names the list.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out,
                   const cli::Messages& messages, std::string* grows) {
  std::string program = args.empty() ? kProgramName : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1),
                                args.end());
  Options options;
  if (base::Status parsed = ParseFlags(rest, &options); !parsed.ok()) {
    messages.Print(parsed.message());
    messages.stream() << UsageText(program);
    return kExitBadUse;
  }
  if (options.help) {
    messages.stream() << UsageText(program);
    return 0;
  }
  if (options.version) {
    out << cli::VersionLine(kProgramName);
    return 0;
  }
  *grows = list::PathInList(options.dir, catalog::kDataJson);
  return RunChecks(options, out, messages);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
  cli::Messages messages(kProgramName, err);
  // A list larger than the memory ends the run, as in the other programs:
  // the catalogue is what grows.
  std::string grows = catalog::kDataJson;
  return cli::RunMain(messages, out, &grows, [&] {
    return RunCommandLine(args, out, messages, &grows);
  });
}

}  // namespace vet

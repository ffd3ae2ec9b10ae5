#include "vet/driver.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "catalog/file_util.h"
#include "cli/version.h"
#include "vet/cache.h"
#include "vet/checks.h"
#include "vet/flags.h"
#include "vet/link_rule.h"
#include "vet/list.h"
#include "vet/progress_bar.h"
#include "vet/report.h"
#include "vet/repos_policy.h"
#include "vet/repos_rule.h"
#include "vet/settings.h"
#include "web/proxy.h"

namespace vet {
namespace {

constexpr int kExitBadUse = 2;

// The settings of vet.json in `dir`; the defaults when there is none.
catalog::Status ReadPolicy(const std::string& dir, ReposSettings* repos,
                           CacheSettings* cache) {
  *repos = ReposSettings();
  *cache = CacheSettings();
  int error = 0;
  int fd = catalog::OpenForReading(dir + "/" + kPolicyFile, &error,
                                   catalog::OpenKind::kRegularFile);
  if (fd < 0 && error == ENOENT) return catalog::Status::Ok();
  if (fd < 0) {
    return catalog::Status::Error(
        "vet: " + catalog::FileErrorText("open", kPolicyFile, error));
  }
  std::string text;
  error = catalog::ReadAll(fd, &text);
  close(fd);
  if (error != 0) {
    return catalog::Status::Error(
        "vet: " + catalog::FileErrorText("read", kPolicyFile, error));
  }
  return ReadPolicyText(text, kPolicyFile, repos, cache);
}

// A warning of the cache file about itself.
Problem CacheProblem(const std::string& path, std::string message) {
  Problem problem = FileProblem(path, "cache", std::move(message));
  problem.severity = Severity::kWarning;
  return problem;
}

// The network checks, with a progress bar on standard error while they run.
catalog::Status CheckNetwork(const Catalogue& catalogue, const Options& options,
                             const std::string& token,
                             const ReposSettings& repos_settings,
                             ResultCache* cache, Report* report) {
  ProgressBar bar(STDERR_FILENO);
  if (options.repos) {
    ReposRunOptions run;
    run.token = token;
    run.timeout_seconds = options.timeout_seconds;
    run.now = std::time(nullptr);
    run.cache = cache;
    if (catalog::Status checked = CheckReposRule(
            catalogue, kCodeHostingHost, repos_settings, run,
            [&bar](const ReposProgress& progress) {
              bar.UpdateRepos(progress.done, progress.total);
            },
            report);
        !checked.ok()) {
      return checked;
    }
  }
  if (options.links) {
    web::LinkCheckOptions link_options;
    link_options.jobs = options.jobs;
    link_options.timeout_seconds = options.timeout_seconds;
    LinkRuleExtras extras;
    extras.cache = cache;
    // The repository pages are asked through the API alone.
    if (options.repos) {
      extras.skip = [](const Entry& entry) {
        return RepositoryOfEntry(entry, kCodeHostingHost).has_value();
      };
    }
    if (catalog::Status checked = CheckLinkRule(
            catalogue, link_options,
            [&bar](const web::LinkProgress& progress) { bar.Update(progress); },
            report, extras);
        !checked.ok()) {
      return checked;
    }
  }
  bar.Finish();
  return catalog::Status::Ok();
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
  std::string token;
  if (options.repos) {
    web::EnvGetter env = web::ProcessEnvironment();
    token = env("GITHUB_TOKEN");
    if (token.empty()) token = env("GH_TOKEN");
    if (token.empty()) {
      err << "vet: -repos needs a token in GITHUB_TOKEN\n";
      return kExitBadUse;
    }
  }

  // The list's files, read once.
  ListFiles files;
  if (catalog::Status read = ReadListFiles(options.dir, &files); !read.ok()) {
    err << "vet: " << read.message() << '\n';
    return kExitBadUse;
  }

  // The policy: a fault in it is a usage error, placed.
  ReposSettings repos_settings;
  CacheSettings cache_settings;
  if (catalog::Status read =
          ReadPolicy(options.dir, &repos_settings, &cache_settings);
      !read.ok()) {
    err << read.message() << '\n';
    return kExitBadUse;
  }

  // Every rule over them.
  Catalogue catalogue;
  Report report = CheckList(&files, kCodeHostingHost, &catalogue);
  ResultCache cache(std::time(nullptr), cache_settings.max_age_hours * 3600);
  bool cached = !options.cache.empty();
  if (cached) {
    if (catalog::Status loaded = LoadCache(options.cache, &cache);
        !loaded.ok()) {
      report.problems.push_back(CacheProblem(options.cache, loaded.message()));
    }
  }
  if (options.links || options.repos) {
    if (catalog::Status checked =
            CheckNetwork(catalogue, options, token, repos_settings,
                         cached ? &cache : nullptr, &report);
        !checked.ok()) {
      err << "vet: " << checked.message() << '\n';
      return kExitBadUse;
    }
  }
  if (cached) {
    if (catalog::Status saved = SaveCache(options.cache, cache); !saved.ok()) {
      report.problems.push_back(
          CacheProblem(options.cache, "not written: " + saved.message()));
    }
  }
  SortProblems(&report.problems);

  // The report, and the verdict as the exit status.
  out << (options.json ? JsonReport(report) : TextReport(report));
  out.flush();
  return ExitStatus(report);
}

}  // namespace vet

#ifndef VET_RUN_FLAGS_H_
#define VET_RUN_FLAGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "web/link_checker.h"

namespace vet {

// The options of one run of vet.
struct Options {
  std::string dir = ".";             // the list directory
  bool links = false;                // -links: also request every link
  bool json = false;                 // -json: the report as one JSON document
  int jobs = web::kDefaultLinkJobs;  // -jobs: requests in flight at once
  // -timeout: per request
  double timeout_seconds = web::kDefaultLinkTimeoutSeconds;
  bool help = false;     // -h or -help: the usage alone, whatever else is set
  bool version = false;  // -version: the version alone, whatever else is set
  // -changed REF: request only the links of entries new or changed since
  // the git revision REF; empty when not given.
  std::string changed = "";
  bool github = false;  // -github: problems as GitHub workflow commands
  std::string summary =
      "";  // -summary FILE: the Markdown report's file, or empty
  bool timeout_given = false;  // -timeout was given: it wins over the policy
  // -policy: the policy file, relative to the current directory; without
  // it, vet.json of the list directory when there is one.
  std::optional<std::string> policy = std::nullopt;
  bool repos = false;      // -repos: also ask the code host about repositories
  std::string cache = "";  // -cache: the cache file; empty for none
};

// Reads the arguments after the program name. An argument beginning with "-"
// and one more character is an option (one or two dashes alike), its value
// after "=" or, for -cache, -jobs, -timeout, -changed, -summary and -policy,
// else in the next argument; -links, -json, -github and -repos are true alone
// or take a boolean word after "="; the last value wins. "--" ends the
// options and is dropped. The first other argument (a lone "-" included) is
// the list directory; options may follow it, but no other argument. -jobs
// takes a whole number from 1 to 100000, -timeout a number of seconds above 0
// and at most 86400, -cache, -changed, -summary and -policy a value that is
// not empty; -json and -github exclude each other. -h, -help or -version
// stops the reading there. Fails with the message line (without "\n") for a
// bad command line.
base::Status ParseFlags(const std::vector<std::string>& args, Options* options);

// The usage text, lines ended by "\n", naming `program` (the invocation
// name, argument zero) in the first.
std::string UsageText(std::string_view program);

}  // namespace vet

#endif  // VET_RUN_FLAGS_H_

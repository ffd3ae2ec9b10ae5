#include "vet/scope/git_revision.h"

#include <vector>

#include "process/run_command.h"

namespace vet {
namespace {

using base::Status;

// Runs git in `dir` with `args`.
Status Git(const std::string& dir, std::vector<std::string> args,
           process::CommandResult* result) {
  args.insert(args.begin(), {"git", "-C", dir});
  // Git's messages become part of vet's, which are in English.
  return process::RunCommand(args, {"LC_ALL=C"}, process::CommandLimits(),
                             result);
}

// Git's message of a failed run, its first line without "fatal: ".
std::string GitReason(const process::CommandResult& result) {
  std::string_view text = result.error;
  text = text.substr(0, text.find('\n'));
  for (std::string_view prefix : {"fatal: ", "error: "}) {
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  }
  if (text.empty()) {
    return "git failed with exit status " + std::to_string(result.exit_status);
  }
  return std::string(text);
}

void TrimLineEnd(std::string* text) {
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
    text->pop_back();
  }
}

}  // namespace

Status ResolveCommit(const std::string& dir, const std::string& ref,
                     std::string* commit) {
  commit->clear();
  process::CommandResult result;
  // --end-of-options: a revision that begins with "-" is not an option.
  Status ran = Git(dir,
                   {"rev-parse", "--quiet", "--verify", "--end-of-options",
                    ref + "^{commit}"},
                   &result);
  if (!ran.ok()) return ran;
  // --quiet makes an unknown name exit 1 without a word.
  if (result.exit_status == 1 && result.error.empty()) {
    return Status::Error("unknown revision or not a commit");
  }
  if (result.exit_status != 0) return Status::Error(GitReason(result));
  *commit = std::move(result.output);
  TrimLineEnd(commit);
  return Status::Ok();
}

Status ReadFileAtCommit(const std::string& dir, const std::string& commit,
                        const std::string& path, bool* found,
                        std::string* text) {
  *found = false;
  text->clear();
  // "./": the path is taken from `dir`, not from the repository's root.
  std::string object = commit + ":./" + path;
  process::CommandResult result;
  Status ran = Git(dir, {"rev-parse", "--quiet", "--verify", object}, &result);
  if (!ran.ok()) return ran;
  if (result.exit_status == 1 && result.error.empty()) return Status::Ok();
  if (result.exit_status != 0) return Status::Error(GitReason(result));
  ran = Git(dir, {"show", "--no-textconv", object}, &result);
  if (!ran.ok()) return ran;
  if (result.exit_status != 0) return Status::Error(GitReason(result));
  *found = true;
  *text = std::move(result.output);
  return Status::Ok();
}

}  // namespace vet

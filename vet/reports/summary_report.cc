#include "vet/reports/summary_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/quote.h"
#include "base/str_cat.h"
#include "files/file_util.h"

namespace vet {
namespace {

constexpr char kNotAStream[] = "not a regular file, FIFO or terminal";

bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
         (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Whether `url` can stand in an autolink "<url>": no blank, no control
// byte and no angle bracket.
bool FitsAutolink(std::string_view url) {
  for (char byte : url) {
    auto c = static_cast<unsigned char>(byte);
    if (c <= ' ' || c == 0x7F || c == '<' || c == '>') return false;
  }
  return !url.empty();
}

std::string MessageCell(const Problem& problem) {
  std::string_view message = problem.message;
  std::string_view url = problem.url;
  if (!FitsAutolink(url) || !message.ends_with(url) ||
      !message.substr(0, message.size() - url.size()).ends_with(": ")) {
    return MarkdownText(message);
  }
  // A link that can be followed from the summary; within the autolink only
  // the cell's "|" needs its escape.
  std::string cell =
      MarkdownText(message.substr(0, message.size() - url.size())) + "<";
  for (char c : url) {
    if (c == '|') cell += '\\';
    cell += c;
  }
  return cell + ">";
}

}  // namespace

std::string MarkdownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      out += ' ';
      continue;
    }
    if (IsAsciiPunctuation(c)) out += '\\';
    out += c;
  }
  return out;
}

std::string SummaryMarkdown(const Report& report, std::string_view list) {
  std::string out = "## vet";
  if (list != "." && list != "./")
    out += base::StrCat({" ", MarkdownText(list)});
  std::string summary = SummaryLine(report);
  summary.pop_back();  // its line end
  out += "\n\n" + MarkdownText(summary) + "\n\n";
  if (report.problems.empty()) return out;
  out +=
      "| Place | Entry | Rule | Severity | Message |\n"
      "| --- | --- | --- | --- | --- |\n";
  size_t rows = std::min(report.problems.size(), kMaxSummaryRows);
  for (size_t i = 0; i < rows; ++i) {
    const Problem& problem = report.problems[i];
    out += "| " + MarkdownText(PlaceText(problem)) + " | ";
    if (problem.has_entry) {
      out += MarkdownText(base::QuoteForMessage(problem.entry));
    }
    out += " | " + MarkdownText(problem.rule) + " | ";
    out += problem.severity == Severity::kError ? "error" : "warning";
    out += " | " + MessageCell(problem) + " |\n";
  }
  if (rows < report.problems.size()) {
    out += "\nAnd " + std::to_string(report.problems.size() - rows) +
           " more, not shown here; the job's log has them all.\n";
  }
  return out + "\n";
}

base::Status SummaryFile::Open(const std::string& path) {
  path_ = path;
  auto refuse = [this, &path](std::string_view reason) {
    fd_.reset();
    return base::Status::Error("open " + path + ": " + std::string(reason));
  };
  // A link is followed only to a stream (/dev/stdout, a terminal, a FIFO):
  // a link to a regular file could lead the summary into any file, the
  // list's own among them. A file that is no stream is not even opened,
  // as the open of a device can act of its own.
  struct stat info;
  bool link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode) &&
      !S_ISDIR(info.st_mode)) {  // a directory fails the open on its own
    return refuse(kNotAStream);
  }
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
  fd_.reset(link ? open(path.c_str(), flags)
                 : open(path.c_str(), flags | O_CREAT | O_NOFOLLOW, 0644));
  if (!fd_.valid()) {
    return base::Status::Error(files::FileErrorText("open", path, errno));
  }
  if (fstat(fd_.get(), &info) != 0) {
    return base::Status::Error(files::FileErrorText("open", path, errno));
  }
  if (S_ISREG(info.st_mode)) {
    if (link) return refuse("a symbolic link to a regular file");
  } else if (!S_ISFIFO(info.st_mode) &&
             !(S_ISCHR(info.st_mode) && isatty(fd_.get()))) {
    return refuse(kNotAStream);
  }
  return base::Status::Ok();
}

base::Status SummaryFile::Append(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd_.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return base::Status::Error(files::FileErrorText("write", path_, errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return base::Status::Ok();
}

}  // namespace vet

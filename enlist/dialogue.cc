#include "enlist/dialogue.h"

#include <unistd.h>

#include <optional>

#include "catalog/file_util.h"
#include "catalog/quote.h"
#include "catalog/store.h"
#include "catalog/type_list.h"
#include "enlist/flags.h"
#include "enlist/lookup.h"
#include "enlist/terminal_input.h"
#include "row/compose.h"
#include "web/url.h"

namespace enlist {
namespace {

constexpr char kDataFile[] = "data.json";
constexpr char kTypeFile[] = "type.lst";
constexpr int kExitAbort = 2;

// Flushes the dialogue before every read, so that a prompt is on the screen
// when the program waits for its answer (the lookup's prompt included).
class FlushingSource : public catalog::ByteSource {
 public:
  FlushingSource(catalog::ByteSource* source, std::ostream* out)
      : source_(source), out_(out) {}
  ssize_t Read(char* buffer, size_t size) override {
    out_->flush();
    return source_->Read(buffer, size);
  }

 private:
  catalog::ByteSource* source_;
  std::ostream* out_;
};

// type.lst, open for the rest of the run once the menu is shown.
class TypeFile {
 public:
  TypeFile() = default;
  TypeFile(const TypeFile&) = delete;
  TypeFile& operator=(const TypeFile&) = delete;
  ~TypeFile() { Close(); }

  // Returns 0, or the errno of the failed open (kNotRegularFile for a FIFO,
  // a device or a socket).
  int Open(const char* path) {
    int error = 0;
    fd_ = catalog::OpenForReading(path, &error);
    if (fd_ < 0) return error;
    source_.emplace(fd_);
    return 0;
  }
  // nullptr when the open failed: readTypeList then gives an empty list.
  catalog::ByteSource* source() { return source_ ? &*source_ : nullptr; }
  void Close() {
    source_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::optional<catalog::FdByteSource> source_;
};

// The state of one run, and its steps in the order of the dialogue. A step
// that ends the run early returns its exit status.
class Run {
 public:
  explicit Run(const DialogueIo& io)
      : io_(io), source_(io.input, io.out), in_(&source_) {}

  std::optional<int> ReadCommandLine(const std::vector<std::string>& args) {
    std::string program = args.empty() ? "enlist" : args[0];
    std::vector<std::string> rest;
    if (!args.empty()) rest.assign(args.begin() + 1, args.end());
    if (catalog::Status read = ParseFlags(rest, &options_); !read.ok()) {
      err() << read.message() << "\n" << UsageText(program);
      return kExitAbort;
    }
    if (options_.help) {
      err() << UsageText(program);
      return kExitAbort;
    }
    if (options_.set_count == 0) {
      err() << UsageText(program);
      return 0;
    }
    return std::nullopt;
  }

  std::optional<int> ClassifyUrl() {
    Classification classified;
    catalog::Status status =
        classifyUrl(options_.url, io_.code_host, &classified);
    if (!status.ok()) return Abort(status.message());
    url_ = std::move(classified.url);
    repository_ = classified.repository_page;
    return std::nullopt;
  }

  std::optional<int> CheckStore() {
    catalog::Status storable = catalog::checkStorable(kDataFile);
    if (!storable.ok()) return Abort("enlist: " + storable.message());
    return std::nullopt;
  }

  std::optional<int> ObtainNameAndDescription() {
    if (!repository_) {
      Ask("[+] What is name?", &name_);
      Ask("[+] Input Description?", &description_);
      return std::nullopt;
    }
    // The name comes first, so that a URL without one costs no request.
    std::optional<std::string> name = repositoryName(url_);
    if (!name) {
      return Abort("enlist: " + catalog::QuoteForMessage(url_.link) +
                   " names no repository");
    }
    name_ = std::move(*name);
    if (io_.make_fetcher) fetcher_ = io_.make_fetcher();
    if (!fetcher_) return Abort("enlist: no page fetcher");
    catalog::Status described =
        pageDescription(url_, *fetcher_, in_, out(), err(), &description_);
    if (!described.ok()) return Abort(described.message());
    return std::nullopt;
  }

  void ShowTypeMenu() {
    if (int error = type_file_.Open(kTypeFile); error != 0) {
      out() << catalog::FileErrorText("open", kTypeFile, error) << "\n";
    } else {
      out() << "Successfully Opened " << kTypeFile << "\n";
    }
    catalog::readTypeList(type_file_.source(), [this](const std::string& type) {
      out() << "[" << menu_.size() << "] " << type << "\n";
      menu_.push_back(type);
    });
  }

  void AskType() {
    out() << (repository_ ? "[+] What is type?" : "What is type?") << "\n";
    choice_ = in_.ReadTypeNumber();
    out() << TypeName() << "\n";
  }

  void AskMethod() {
    Ask("[+] What is method(e.g XSS, WVS, SSL, ETC..)?", &method_);
  }

  std::optional<int> Store() {
    row::RowFields fields{TypeName(), method_, name_, url_.link, description_};
    std::string row =
        repository_ ? row::RepositoryRow(fields, url_.path, io_.badge_base)
                    : row::ManualRow(fields, io_.badge_base);
    catalog::Status stored =
        catalog::writeJSON(TypeName(), name_, method_, row, out(), kDataFile);
    if (!stored.ok()) return Abort("enlist: " + stored.message());
    return std::nullopt;
  }

  void PrintHeaderLines() {
    if (!options_.is_first) return;
    out() << "| Type | Name | Description | Popularity | Language |\n"
          << "| ---------- | :---------- | :----------: | :----------: | "
             ":----------: |\n";
  }

  void Close() {
    type_file_.Close();
    // Last of all: the fetcher holds the response body.
    fetcher_.reset();
    out().flush();
  }

 private:
  std::ostream& out() { return *io_.out; }
  std::ostream& err() { return *io_.err; }

  void Ask(const char* prompt, std::string* answer) {
    out() << prompt << "\n";
    *answer = in_.ReadLine();
  }

  // The menu's type for the chosen number; empty for a number it lacks.
  std::string TypeName() const {
    if (choice_ < 0 || static_cast<uint64_t>(choice_) >= menu_.size()) {
      return "";
    }
    return menu_[static_cast<size_t>(choice_)];
  }

  int Abort(const std::string& message) {
    out().flush();
    err() << message << "\n";
    return kExitAbort;
  }

  const DialogueIo& io_;
  FlushingSource source_;
  TerminalInput in_;  // the one reader of every answer
  Options options_;
  web::ParsedUrl url_;
  bool repository_ = false;
  std::unique_ptr<web::PageFetcher> fetcher_;  // declared before type_file_, so
                                               // that it is destroyed after it
  TypeFile type_file_;
  std::string name_;
  std::string description_;
  std::vector<std::string> menu_;
  int64_t choice_ = 0;
  std::string method_;
};

}  // namespace

int RunEnlist(const std::vector<std::string>& args, const DialogueIo& io) {
  Run run(io);
  // The options; a bad command line, -help or no option ends the run here.
  if (auto exit = run.ReadCommandLine(args)) return *exit;
  // Parse the -url value and tell a repository page from any other URL.
  if (auto exit = run.ClassifyUrl()) return *exit;
  // Refuse a data.json that cannot take the entry before anything is asked.
  if (auto exit = run.CheckStore()) return *exit;
  // Name and description: from the repository page, or typed by the user.
  if (auto exit = run.ObtainNameAndDescription()) return *exit;
  // Open type.lst and print each menu line as its name is read.
  run.ShowTypeMenu();
  // The type prompt, the type number and the echo of the chosen type.
  run.AskType();
  // The method prompt.
  run.AskMethod();
  // Compose the row and store the entry in data.json.
  if (auto exit = run.Store()) return *exit;
  // The table header lines, when -isFirst asks for them.
  run.PrintHeaderLines();
  // Close type.lst, then the response body.
  run.Close();
  return 0;
}

}  // namespace enlist

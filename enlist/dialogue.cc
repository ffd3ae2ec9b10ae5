#include "enlist/dialogue.h"

#include <unistd.h>

#include <optional>

#include "base/quote.h"
#include "catalog/entry_record.h"
#include "catalog/list_files.h"
#include "catalog/type_list.h"
#include "cli/common_options.h"
#include "cli/messages.h"
#include "enlist/edit.h"
#include "enlist/flags.h"
#include "enlist/import.h"
#include "enlist/lookup.h"
#include "enlist/terminal_input.h"
#include "files/file_util.h"
#include "files/unique_fd.h"
#include "json/json_value.h"
#include "row/compose.h"
#include "row/header.h"
#include "row/read.h"
#include "row/target.h"
#include "store/store.h"
#include "web/url.h"

namespace enlist {
namespace {

constexpr int kExitAbort = 2;

// A prompt of the dialogue: its line, what the message of an input that
// ended there calls it, and the option that answers it instead.
struct Prompt {
  const char* line;
  const char* what;
  const char* option;
};
constexpr Prompt kNamePrompt{"[+] What is name?", "name", "-name"};
constexpr Prompt kDescriptionPrompt{"[+] Input Description?", "description",
                                    "-desc"};
// The page's own prompt (PageDescription) stands for the same answer.
constexpr Prompt kPageDescriptionPrompt{nullptr, "description", "-desc"};
constexpr Prompt kMethodPrompt{"[+] What is method(e.g XSS, WVS, SSL, ETC..)?",
                               "method", "-method"};
constexpr Prompt kTypePrompt{nullptr, "type", "-type"};

// Flushes the dialogue before every read, so that a prompt is on the screen
// when the program waits for its answer (the lookup's prompt included).
class FlushingSource : public base::ByteSource {
 public:
  FlushingSource(base::ByteSource* source, std::ostream* out)
      : source_(source), out_(out) {}
  ssize_t Read(char* buffer, size_t size) override {
    out_->flush();
    return source_->Read(buffer, size);
  }

 private:
  base::ByteSource* source_;
  std::ostream* out_;
};

// type.lst, open for the rest of the run once the menu is shown.
class TypeFile {
 public:
  TypeFile() = default;
  TypeFile(const TypeFile&) = delete;
  TypeFile& operator=(const TypeFile&) = delete;
  ~TypeFile() { Close(); }

  // Fails as files::OpenForReading does (FileFault::kNotRegularFile for a
  // directory, a FIFO, a device or a socket).
  base::Status Open(const char* path) {
    base::Status opened =
        files::OpenForReading(path, &fd_, files::OpenKind::kRegularFile);
    if (opened.ok()) source_.emplace(fd_.get());
    return opened;
  }
  // nullptr when the open failed: ReadTypeList then gives an empty list.
  base::ByteSource* source() { return source_ ? &*source_ : nullptr; }
  void Close() {
    source_.reset();
    fd_.reset();
  }

 private:
  files::UniqueFd fd_;
  std::optional<base::FdByteSource> source_;
};

// The link target of a catalogue entry `name` whose value is `record`, read
// as vet reads it (the first link of its row); std::nullopt for a value that
// is no record with a row, or a row without a link.
std::optional<std::string> RecordLink(std::string_view name,
                                      const json::JsonValue& record) {
  catalog::EntryView entry;
  if (!catalog::ReadRecordData(record, &entry)) return std::nullopt;
  row::RowLink link =
      row::EntryLink(entry.data, entry.type, entry.method, name);
  if (!link.found) return std::nullopt;
  return std::string(link.target);
}

// The state of one run, and its steps in the order of the dialogue. A step
// that ends the run early returns its exit status.
class Run {
 public:
  explicit Run(const DialogueIo& io)
      : io_(io),
        messages_(kProgramName, *io.err),
        source_(io.input, io.out),
        in_(&source_) {}

  std::optional<int> ReadCommandLine(const std::vector<std::string>& args) {
    std::string program = args.empty() ? kProgramName : args[0];
    std::vector<std::string> rest;
    if (!args.empty()) rest.assign(args.begin() + 1, args.end());
    if (base::Status read = ParseFlags(rest, &options_); !read.ok()) {
      // The words of a refused command line are the published interface's,
      // without the program's name.
      messages_.PrintVerbatim(read.message());
      err() << UsageText(program);
      return kExitAbort;
    }
    if (options_.help) {
      err() << UsageText(program);
      return kExitAbort;
    }
    if (options_.version) {
      out() << cli::VersionLine(kProgramName);
      out().flush();
      return 0;
    }
    if (options_.set_count == 0) {
      err() << UsageText(program);
      return 0;
    }
    if (base::Status answers = CheckAnswers(options_); !answers.ok()) {
      return Abort(answers.message());
    }
    return std::nullopt;
  }

  bool removal() const { return options_.remove.has_value(); }
  bool edit() const { return options_.edit.has_value(); }
  bool import() const { return options_.import.has_value(); }

  int Import() {
    Grows(*options_.import);
    ImportIo io{io_.out, &messages_, io_.code_host, io_.badge_base};
    return RunImport(*options_.import, io);
  }

  int Remove() {
    base::Status removed =
        store::RemoveEntry(*options_.remove, catalog::kDataJson);
    if (!removed.ok()) return Abort(removed.message());
    out() << "[+] Removed " << base::QuoteForMessage(*options_.remove) << "\n";
    out().flush();
    return 0;
  }

  // Changes the fields given of the entry -edit names, and keeps the rest;
  // asks nothing and fetches nothing.
  int Edit() {
    EditChanges changes;
    if (options_.has_url) {
      Classification classified;
      base::Status status =
          ClassifyUrl(options_.url, io_.code_host, &classified);
      if (!status.ok()) return AbortVerbatim(status.message());
      changes.url = std::move(classified);
    }
    if (auto exit = CheckGivenType()) return *exit;
    changes.name = options_.name;
    changes.description = options_.description;
    changes.type = options_.type;
    changes.method = options_.method;
    const std::string& name = *options_.edit;
    base::Status edited = store::EditEntry(
        name, options_.name,
        [&](const json::JsonValue& current, catalog::Tools* record) {
          return EditedRecord(name, current, changes, io_.code_host,
                              io_.badge_base, record);
        });
    if (!edited.ok()) return Abort(edited.message());
    std::string shown = base::QuoteForMessage(name);
    if (options_.name && *options_.name != name) {
      shown = base::QuoteForMessage(*options_.name);
      out() << "[+] Renamed " << base::QuoteForMessage(name) << " to " << shown
            << "\n";
    }
    if (std::string fields = ChangedFields(changes); !fields.empty()) {
      out() << "[+] Edited " << shown << ": " << fields << "\n";
    } else if (!options_.name || *options_.name == name) {
      out() << "[+] Edited " << shown << ": name\n";
    }
    Close();
    return 0;
  }

  std::optional<int> Classify() {
    Classification classified;
    base::Status status = ClassifyUrl(options_.url, io_.code_host, &classified);
    if (!status.ok()) return AbortVerbatim(status.message());
    on_code_host_ = classified.repository_page;
    // A page of the code host whose path names no repository (an
    // organisation's or a user's, or an empty repository segment) is
    // entered like any other page.
    if (TakesRepositoryRow(classified)) {
      repository_ = true;
      path_name_ = *RepositoryName(classified.url);
    }
    url_ = std::move(classified.url);
    return std::nullopt;
  }

  // Refuses a data.json that cannot take the entry, and a name taken from
  // the URL's path under which another tool is stored: the user never chose
  // that name, so a replacement would go unnoticed.
  std::optional<int> CheckStore() {
    bool lookup = repository_ && !options_.name;
    std::optional<json::JsonValue> existing;
    base::Status storable =
        store::CheckStorable(catalog::kDataJson, lookup ? path_name_ : "",
                             lookup ? &existing : nullptr);
    if (!storable.ok()) return Abort(storable.message());
    if (!existing) return std::nullopt;
    std::optional<std::string> link = RecordLink(path_name_, *existing);
    if (!link || !AnotherTool(*link)) return std::nullopt;
    return Abort(base::QuoteForMessage(path_name_) + " already links " +
                 web::RedactCredentials(*link) +
                 "; give this entry its own name with -name, or -name " +
                 base::QuoteForShell(path_name_) + " to replace it");
  }

  // With -type, the type list is read before anything is asked, so that a
  // type it lacks costs no typing.
  std::optional<int> CheckGivenType() {
    if (!options_.type) return std::nullopt;
    OpenTypeList();
    bool listed = false;
    catalog::ReadTypeList(type_file_.source(), [&](const std::string& type) {
      if (type == *options_.type) listed = true;
    });
    if (!listed) {
      return Abort(catalog::NotInTypeListText(*options_.type));
    }
    type_ = *options_.type;
    return std::nullopt;
  }

  std::optional<int> ObtainNameAndDescription() {
    if (!repository_) {
      if (auto exit = Answer(options_.name, kNamePrompt, &name_)) {
        return exit;
      }
      if (on_code_host_ && name_.empty()) {
        return Abort(base::QuoteForMessage(url_.shown) +
                     " names no repository, so the entry needs a name: type "
                     "one at the prompt or give it with -name");
      }
      return Answer(options_.description, kDescriptionPrompt, &description_);
    }
    name_ = options_.name ? *options_.name : path_name_;
    if (options_.description) {
      // The description is given, so the page is not needed.
      description_ = *options_.description;
      return std::nullopt;
    }
    if (io_.make_fetcher) fetcher_ = io_.make_fetcher();
    if (!fetcher_) return Abort("no page fetcher");
    bool prompted = false;
    base::Status described = PageDescription(
        url_, *fetcher_, in_, out(), messages_, &description_, &prompted);
    if (!described.ok()) return AbortVerbatim(described.message());
    if (auto exit = TooLong()) return exit;
    return prompted ? Ended(kPageDescriptionPrompt) : std::nullopt;
  }

  void ShowTypeMenu() {
    if (options_.type) return;
    OpenTypeList();
    catalog::ReadTypeList(type_file_.source(), [this](const std::string& type) {
      out() << "[" << menu_.size() << "] " << type << "\n";
      menu_.push_back(type);
    });
  }

  std::optional<int> AskType() {
    if (options_.type) return std::nullopt;
    out() << (repository_ ? "[+] What is type?" : "What is type?") << "\n";
    int64_t choice = in_.ReadTypeNumber();
    if (auto exit = TooLong()) return exit;
    if (auto exit = Ended(kTypePrompt)) return exit;
    // The menu's type for the chosen number; empty for a number it lacks.
    if (choice >= 0 && static_cast<uint64_t>(choice) < menu_.size()) {
      type_ = menu_[static_cast<size_t>(choice)];
    }
    out() << type_ << "\n";
    return std::nullopt;
  }

  std::optional<int> AskMethod() {
    return Answer(options_.method, kMethodPrompt, &method_);
  }

  std::optional<int> Store() {
    row::RowFields fields{type_, method_, name_, url_.link, description_};
    std::string row =
        repository_ ? row::RepositoryRow(fields, url_.path, io_.badge_base)
                    : row::ManualRow(fields, io_.badge_base);
    std::optional<json::JsonValue> replaced;
    base::Status stored = store::WriteJson(type_, name_, method_, row, out(),
                                           catalog::kDataJson, &replaced);
    if (!stored.ok()) return Abort(stored.message());
    std::optional<std::string> link;
    if (replaced) link = RecordLink(name_, *replaced);
    if (link && !row::SameTarget(*link, url_.link, io_.code_host)) {
      out().flush();
      messages_.Print("replaced " + base::QuoteForMessage(name_) +
                      ", which linked " + web::RedactCredentials(*link));
    }
    return std::nullopt;
  }

  void PrintHeaderLines() {
    if (!options_.is_first) return;
    out() << row::TableHeader(row::LineEnd::kNewline);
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

  // Names `path` as what the run's memory grows with from here on.
  void Grows(const std::string& path) {
    if (io_.grows != nullptr) *io_.grows = path;
  }

  void OpenTypeList() {
    // The menu holds every line of it.
    Grows(catalog::kTypeList);
    if (base::Status opened = type_file_.Open(catalog::kTypeList);
        !opened.ok()) {
      out() << files::FileErrorText("open", catalog::kTypeList, opened) << "\n";
    } else {
      out() << catalog::OpenedLine(catalog::kTypeList) << "\n";
    }
  }

  // The answer given as an option, or else the prompt shown and a line
  // read.
  std::optional<int> Answer(const std::optional<std::string>& given,
                            const Prompt& prompt, std::string* answer) {
    if (given) {
      *answer = *given;
      return std::nullopt;
    }
    out() << prompt.line << "\n";
    *answer = in_.ReadLine();
    if (auto exit = TooLong()) return exit;
    return Ended(prompt);
  }

  // Ends a run given answers as options when the answer to `prompt`, just
  // read, did not come: a script that answers some prompts would otherwise
  // store defaults for the others. Without such options the dialogue takes
  // what was read, as always.
  std::optional<int> Ended(const Prompt& prompt) {
    bool answers_given = options_.name || options_.description ||
                         options_.type || options_.method;
    if (!answers_given || !in_.ended()) return std::nullopt;
    return Abort(std::string("standard input ended at the ") + prompt.what +
                 " prompt; give " + prompt.option);
  }

  // Ends the run after an answer that the reader refused as too long.
  std::optional<int> TooLong() {
    if (!in_.too_long()) return std::nullopt;
    return Abort("answer too long");
  }

  // Whether an entry that links `link` is another tool than this run's URL:
  // another page, and not one of the same repository (a refresh of a
  // repository's entry may well link another of its pages).
  bool AnotherTool(const std::string& link) const {
    if (row::SameTarget(link, url_.link, io_.code_host)) return false;
    std::string repository = row::RepositoryOf(link, io_.code_host);
    return repository.empty() ||
           repository != row::RepositoryOf(url_.link, io_.code_host);
  }

  // Ends the run after `message`, told in the program's name.
  int Abort(const std::string& message) {
    out().flush();
    messages_.Print(message);
    return kExitAbort;
  }
  // Ends the run after `message` as it stands: the aborts of the lookup
  // whose words the published interface fixes ("parse \"...\": ...",
  // "Get \"...\": ...", "Fail to parse html").
  int AbortVerbatim(const std::string& message) {
    out().flush();
    messages_.PrintVerbatim(message);
    return kExitAbort;
  }

  const DialogueIo& io_;
  cli::Messages messages_;
  FlushingSource source_;
  TerminalInput in_;  // the one reader of every answer
  Options options_;
  web::ParsedUrl url_;
  bool on_code_host_ = false;  // the URL's host is the code host
  bool repository_ = false;    // ... and its path names a repository
  std::string path_name_;      // that repository's name
  std::unique_ptr<web::PageFetcher> fetcher_;  // declared before type_file_, so
                                               // that it is destroyed after it
  TypeFile type_file_;
  std::string name_;
  std::string description_;
  std::vector<std::string> menu_;
  std::string type_;  // the chosen or given type
  std::string method_;
};

}  // namespace

int RunEnlist(const std::vector<std::string>& args, const DialogueIo& io) {
  Run run(io);
  // The options; a bad command line, -help, -version, no option or an
  // answer that a row cannot hold ends the run here.
  if (auto exit = run.ReadCommandLine(args)) return *exit;
  // -remove does that alone.
  if (run.removal()) return run.Remove();
  // So does -edit, changing only what is given.
  if (run.edit()) return run.Edit();
  // And -import, adding every tool of a Markdown list.
  if (run.import()) return run.Import();
  // Parse the -url value and tell a repository page from any other URL.
  if (auto exit = run.Classify()) return *exit;
  // Refuse a data.json that cannot take the entry, or another tool's name,
  // before anything is asked.
  if (auto exit = run.CheckStore()) return *exit;
  // A type given as an option must be one of type.lst.
  if (auto exit = run.CheckGivenType()) return *exit;
  // Name and description: given, from the repository page, or typed.
  if (auto exit = run.ObtainNameAndDescription()) return *exit;
  // Open type.lst and print each menu line as its name is read.
  run.ShowTypeMenu();
  // The type prompt, the type number and the echo of the chosen type.
  if (auto exit = run.AskType()) return *exit;
  // The method prompt.
  if (auto exit = run.AskMethod()) return *exit;
  // Compose the row and store the entry in data.json.
  if (auto exit = run.Store()) return *exit;
  // The table header lines, when -isFirst asks for them.
  run.PrintHeaderLines();
  // Close type.lst, then the response body.
  run.Close();
  return 0;
}

}  // namespace enlist

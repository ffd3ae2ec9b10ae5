#include "enlist/import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/quote.h"
#include "base/str_cat.h"
#include "catalog/entry_record.h"
#include "catalog/list_files.h"
#include "catalog/type_list.h"
#include "enlist/flags.h"
#include "enlist/lookup.h"
#include "enlist/markdown_list.h"
#include "files/file_util.h"
#include "files/unique_fd.h"
#include "row/compose.h"
#include "row/read.h"
#include "row/target.h"
#include "store/store.h"

namespace enlist {
namespace {

constexpr int kExitSkipped = 1;
constexpr char kBareUrlReason[] = "a bare URL names no tool; write [NAME](URL)";
constexpr int kExitFailed = 2;
constexpr char kTemplateDirectory[] = "template";

// An item left out, with the words of its reason.
struct Skip {
  ListPlace place;
  std::string name;
  std::string reason;
};

// Why a link cannot stand as a row's link target unchanged, or empty: the
// row's "(...)" must hold it whole, and its cell must not end inside it.
std::string_view LinkFault(std::string_view link) {
  if (link.find_first_of(" \t\r\n|<>") != std::string_view::npos) {
    return "the value holds a blank, a \"|\", a \"<\" or a \">\", which a "
           "row's link cannot hold";
  }
  int depth = 0;
  for (char c : link) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) break;
  }
  if (depth != 0) {
    return "the value holds an unbalanced \"(\" or \")\", which would end "
           "the row's link elsewhere";
  }
  return {};
}

// Why the item's values would change its row's Markdown, or empty: the
// field ("name", "type", "method", "description", "link") and the fault. A
// description may hold links and code as the list wrote them, and the
// empty description of an item without one; its bars are escaped already.
std::string RowFault(const ListItem& item) {
  const std::pair<std::string_view, std::string_view> answers[] = {
      {"name", item.name}, {"type", item.type}, {"method", item.method}};
  for (const auto& [field, value] : answers) {
    if (std::string_view fault = AnswerFault(field, value); !fault.empty()) {
      return base::StrCat({field, ": ", fault});
    }
  }
  if (item.description.ends_with('\\')) {
    return "description: the value ends in a \"\\\", which would escape the "
           "row's next character";
  }
  if (std::string_view fault = LinkFault(item.url); !fault.empty()) {
    return base::StrCat({"link: ", fault});
  }
  return {};
}

// The compared link target of each stored entry, with the entry's name.
std::unordered_map<std::string, std::string> StoredTargets(
    const json::JsonObject& current, std::string_view code_host) {
  std::unordered_map<std::string, std::string> targets;
  for (const auto& [name, value] : current) {
    catalog::EntryView entry;
    if (!catalog::ReadRecordData(value, &entry)) continue;
    row::RowLink link =
        row::EntryLink(entry.data, entry.type, entry.method, name);
    if (!link.found) continue;
    targets.emplace(row::NormalisedTarget(link.target, code_host), name);
  }
  return targets;
}

// The items taken so far by a key of theirs (the name, the link target),
// as their indexes in a table kept at most half full: the keys stay with
// the items and are worked out again where two may be one, so that a list
// of thousands of items takes a few bytes for each.
class TakenItems {
 public:
  using KeyOf = std::function<std::string(size_t item)>;

  // For at most `items` items, whose keys `key_of` gives.
  TakenItems(size_t items, KeyOf key_of) : key_of_(std::move(key_of)) {
    size_t size = 16;
    while (size < items * 2) size *= 2;
    slots_.assign(size, kEmpty);
  }

  // The item taken under `key`, or kNone.
  size_t Find(std::string_view key) const {
    for (size_t slot = Start(key);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == kEmpty) return kNone;
      if (key_of_(slots_[slot]) == key) return slots_[slot];
    }
  }

  // Takes `item` under `key`, which Find does not find.
  void Add(std::string_view key, size_t item) {
    size_t slot = Start(key);
    while (slots_[slot] != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = static_cast<uint32_t>(item);
  }

  static constexpr size_t kNone = SIZE_MAX;

 private:
  // Four bytes a slot: a list of at most kMaxListBytes holds far fewer
  // items (each takes at least "- [x](y)").
  static constexpr uint32_t kEmpty = UINT32_MAX;

  size_t Start(std::string_view key) const {
    return std::hash<std::string_view>()(key) & (slots_.size() - 1);
  }

  KeyOf key_of_;
  std::vector<uint32_t> slots_;
};

class Import {
 public:
  Import(const std::string& file, const ImportIo& io) : file_(file), io_(io) {}

  // Reads the list's file; false after the message.
  bool ReadFile() {
    files::UniqueFd fd;
    base::Status status =
        files::OpenForReading(file_, &fd, files::OpenKind::kRegularFile);
    if (!status.ok()) return Fail(files::FileErrorText("open", file_, status));
    if (status = files::ReadAll(fd.get(), &text_); !status.ok()) {
      return Fail(files::FileErrorText("read", file_, status));
    }
    if (text_.size() > kMaxListBytes) {
      return Fail(base::StrCat(
          {"read ", file_, ": too large to import (1 GiB at most)"}));
    }
    list_ = ReadMarkdownList(text_);
    return true;
  }

  // Stores every item that can be, in one store, each row composed as it
  // is written; false after the message.
  bool Store() {
    base::Status stored = store::AddEntriesAsWritten(
        [this](const json::JsonObject& current, store::EntryMaker* added) {
          Choose(current);
          added->count = taken_.size();
          added->name = [this](size_t index) {
            return list_[taken_[index]].name;
          };
          added->record = [this](size_t index) {
            return Record(list_[taken_[index]]);
          };
          return base::Status::Ok();
        });
    if (!stored.ok()) return Fail(stored.message());
    return true;
  }

  // Appends the types that type.lst lacks; false after the message.
  bool ExtendTypeList() {
    std::string content;
    files::UniqueFd fd;
    if (base::Status opened = files::OpenForReading(
            catalog::kTypeList, &fd, files::OpenKind::kRegularFile);
        opened.ok()) {
      if (base::Status read = files::ReadAll(fd.get(), &content); !read.ok()) {
        return Fail(files::FileErrorText("read", catalog::kTypeList, read));
      }
    } else if (opened.error_number() != ENOENT) {
      return Fail(files::FileErrorText("open", catalog::kTypeList, opened));
    }
    fd.reset();
    std::set<std::string> held;
    {
      base::StringByteSource source(content);
      catalog::ReadTypeList(
          &source, [&held](const std::string& type) { held.insert(type); });
    }
    // New lines end as the file's first line does.
    std::string_view line_end =
        content.find("\r\n") != std::string::npos &&
                content.find("\r\n") + 1 == content.find('\n')
            ? "\r\n"
            : "\n";
    std::string added;
    for (const std::string& type : types_) {
      if (!held.insert(type).second) continue;
      added += type;
      added += line_end;
    }
    if (added.empty()) return true;
    if (!content.empty() && !content.ends_with('\n')) content += line_end;
    content += added;
    if (base::Status written = files::ReplaceFile(catalog::kTypeList, content);
        !written.ok()) {
      return Fail(written.message());
    }
    return true;
  }

  // Writes each template that does not exist; false after the message.
  bool WriteTemplates() {
    return WriteTemplate(catalog::kHeadTemplate, list_.head) &&
           WriteTemplate(catalog::kFootTemplate, list_.foot);
  }

  // Names every item left out, in file order, and then the summary.
  int Report() {
    std::stable_sort(skips_.begin(), skips_.end(),
                     [](const Skip& a, const Skip& b) {
                       return std::pair(a.place.line, a.place.column) <
                              std::pair(b.place.line, b.place.column);
                     });
    for (const Skip& skip : skips_) {
      io_.messages->PrintVerbatim(base::StrCat(
          {file_, ":", std::to_string(skip.place.line), ":",
           std::to_string(skip.place.column), ": ",
           base::QuoteForMessage(skip.name), ": ", skip.reason, ": skipped"}));
    }
    *io_.out << "[+] Imported " << imported_ << " entries of " << types_.size()
             << " types from " << file_ << "; " << skips_.size()
             << " skipped\n";
    io_.out->flush();
    return skips_.empty() ? 0 : kExitSkipped;
  }

  int failed() const { return kExitFailed; }

 private:
  bool Fail(const std::string& message) {
    io_.out->flush();
    io_.messages->Print(message);
    return false;
  }

  void SkipItem(ListPlace place, std::string_view name, std::string reason) {
    skips_.push_back({place, std::string(name), std::move(reason)});
  }

  // Picks the items to add to `current` (taken_) and the items to skip with
  // their reasons.
  void Choose(const json::JsonObject& current) {
    for (const ListSkip& skip : list_.not_linked) {
      SkipItem(skip.place, skip.name,
               skip.bare ? std::string(kBareUrlReason)
                         : "not an absolute http or https URL: " +
                               web::RedactCredentials(skip.url));
    }
    std::unordered_map<std::string, std::string> stored_targets =
        StoredTargets(current, io_.code_host);
    std::set<std::string_view> stored_names;
    for (const auto& member : current) stored_names.insert(member.first);
    // The items taken so far, by name and by link target.
    TakenItems names(list_.size(), [this](size_t taken) {
      return std::string(list_[taken].name);
    });
    TakenItems targets(list_.size(), [this](size_t taken) {
      return row::NormalisedTarget(list_[taken].url, io_.code_host);
    });
    taken_.reserve(list_.size());
    for (size_t index = 0; index < list_.size(); ++index) {
      ListItem item = list_[index];
      std::string target = row::NormalisedTarget(item.url, io_.code_host);
      if (size_t first = names.Find(item.name); first != TakenItems::kNone) {
        SkipItem(item.place, item.name,
                 base::StrCat({"listed again; first at line ",
                               std::to_string(list_[first].place.line)}));
        continue;
      }
      if (stored_names.contains(item.name)) {
        SkipItem(
            item.place, item.name,
            base::StrCat({"an entry of this name is in ", catalog::kDataJson}));
        continue;
      }
      if (size_t first = targets.Find(target); first != TakenItems::kNone) {
        ListItem taken = list_[first];
        SkipItem(item.place, item.name,
                 base::StrCat({"links the page of ",
                               base::QuoteForMessage(taken.name), " at line ",
                               std::to_string(taken.place.line)}));
        continue;
      }
      if (auto entry = stored_targets.find(target);
          entry != stored_targets.end()) {
        SkipItem(item.place, item.name,
                 base::StrCat({"links the page of the entry ",
                               base::QuoteForMessage(entry->second), " in ",
                               catalog::kDataJson}));
        continue;
      }
      if (item.type.empty()) {
        SkipItem(item.place, item.name, "no heading above it names a type");
        continue;
      }
      if (std::string fault = RowFault(item); !fault.empty()) {
        SkipItem(item.place, item.name, std::move(fault));
        continue;
      }
      Classification classified;
      if (base::Status parsed =
              ClassifyUrl(std::string(item.url), io_.code_host, &classified);
          !parsed.ok()) {
        SkipItem(item.place, item.name, parsed.message());
        continue;
      }
      names.Add(item.name, index);
      targets.Add(target, index);
      taken_.push_back(index);
      if (std::find(types_.begin(), types_.end(), item.type) == types_.end()) {
        types_.emplace_back(item.type);
      }
    }
    imported_ = taken_.size();
  }

  // The record of an item taken, with the row that enlist -url composes for
  // its link (which Choose found to parse).
  catalog::Tools Record(const ListItem& item) const {
    Classification classified;
    (void)ClassifyUrl(std::string(item.url), io_.code_host, &classified);
    row::RowFields fields{std::string(item.type), std::string(item.method),
                          std::string(item.name), classified.url.link,
                          std::string(item.description)};
    std::string data =
        TakesRepositoryRow(classified)
            ? row::RepositoryRow(fields, classified.url.path, io_.badge_base)
            : row::ManualRow(fields, io_.badge_base);
    return catalog::Tools{std::move(fields.type), std::move(data),
                          std::move(fields.method)};
  }

  bool WriteTemplate(const char* path, const std::string& text) {
    struct stat status;
    if (::lstat(path, &status) == 0 || errno != ENOENT) return true;
    if (::mkdir(kTemplateDirectory, 0777) != 0 && errno != EEXIST) {
      return Fail(files::FileErrorText("mkdir", kTemplateDirectory, errno));
    }
    if (base::Status written = files::ReplaceFile(path, text); !written.ok()) {
      return Fail(written.message());
    }
    return true;
  }

  const std::string& file_;
  const ImportIo& io_;
  std::string text_;  // the list's file, which list_ views
  MarkdownList list_;
  std::vector<size_t> taken_;  // the items to add, by index in list_
  std::vector<Skip> skips_;
  std::vector<std::string> types_;  // of the entries added, in first order
  size_t imported_ = 0;
};

}  // namespace

int RunImport(const std::string& file, const ImportIo& io) {
  Import import(file, io);
  // The list, read as GitHub reads it.
  if (!import.ReadFile()) return import.failed();
  // Its tools into data.json, in one store, none replacing an entry.
  if (!import.Store()) return import.failed();
  // The types that type.lst lacks, appended.
  if (!import.ExtendTypeList()) return import.failed();
  // The templates that do not exist, from the list's own text.
  if (!import.WriteTemplates()) return import.failed();
  // The items skipped, each named, and the summary.
  return import.Report();
}

}  // namespace enlist

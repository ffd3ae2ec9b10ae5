#include "store/store.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/quote.h"
#include "catalog/catalogue.h"
#include "catalog/catalogue_layout.h"
#include "catalog/list_files.h"
#include "files/directory_lock.h"
#include "files/file_util.h"
#include "files/unique_fd.h"
#include "json/json_reader.h"
#include "store/store_text.h"

namespace store {

using base::Status;

namespace {

// "<operation> <path>: <reason>" for a failed open or read, or "<path>:
// <reason>" for the faults of the file itself that no system call reports.
std::string ReadErrorText(std::string_view operation, const std::string& path,
                          const Status& failure) {
  if (failure.code<files::FileFault>()) return path + ": " + failure.message();
  return files::FileErrorText(operation, path, failure);
}

Status TooLarge(const std::string& path) {
  return Status::Error(ReadErrorText(
      "read", path,
      files::FileFaultError(files::FileFault::kTooLargeForMemory)));
}

// Keeps the value of the last member of each name asked for, building no
// other.
class EntryFinder : public json::JsonMemberVisitor {
 public:
  // `*entry` gets the value of the member `name`.
  void Find(std::string_view name, std::optional<json::JsonValue>* entry) {
    wanted_.push_back({name, entry});
  }
  void Member(std::string_view name, json::JsonValue* value) override {
    for (const auto& [wanted, entry] : wanted_) {
      if (name == wanted) {
        *entry = std::move(*value);
        return;
      }
    }
  }

 private:
  std::vector<std::pair<std::string_view, std::optional<json::JsonValue>*>>
      wanted_;
};

// Reads `content`, the text of the catalogue file `path`, with `finder`:
// ok for a catalogue or a blank text (in which nothing is found), else the
// message of NoCatalogueMessage.
Status FindEntries(const std::string& content, const std::string& path,
                   EntryFinder* finder) {
  bool object = false;
  json::JsonError read = json::ReadJsonMembers(
      content, catalog::kMaxCatalogueDepth, finder, &object);
  if ((read == json::JsonError::kNone && object) ||
      (read == json::JsonError::kInvalid && json::IsJsonWhiteSpace(content))) {
    return Status::Ok();
  }
  return Status::Error(catalog::NoCatalogueMessage(path, content));
}

// Reads the open catalogue file `fd` and checks it, building no catalogue;
// with `entry`, finds the entry `name` as CheckStorable tells.
Status CheckContent(int fd, const std::string& path, std::string_view name,
                    std::optional<json::JsonValue>* entry) {
  std::string content;
  if (Status read = files::ReadAll(fd, &content); !read.ok()) {
    return Status::Error(ReadErrorText("read", path, read));
  }
  if (entry != nullptr) {
    std::optional<json::JsonValue> found;
    EntryFinder finder;
    finder.Find(name, &found);
    if (Status read = FindEntries(content, path, &finder); !read.ok()) {
      return read;
    }
    *entry = std::move(found);
    return Status::Ok();
  }
  switch (catalog::CheckCatalogue(content)) {
    case catalog::CatalogueProblem::kNone:
    case catalog::CatalogueProblem::kBlank:
      return Status::Ok();
    case catalog::CatalogueProblem::kInvalid:
    case catalog::CatalogueProblem::kTooDeep:
    case catalog::CatalogueProblem::kNotObject:
      break;
  }
  return Status::Error(catalog::NoCatalogueMessage(path, content));
}

}  // namespace

Status CheckStorable(const std::string& path, std::string_view name,
                     std::optional<json::JsonValue>* entry) {
  if (entry != nullptr) entry->reset();
  files::UniqueFd fd;
  if (Status opened = files::OpenForReading(path, &fd); !opened.ok()) {
    if (opened.error_number() != ENOENT) {
      return Status::Error(ReadErrorText("open", path, opened));
    }
  } else {
    try {
      Status read = CheckContent(fd.get(), path, name, entry);
      if (!read.ok()) return read;
    } catch (const std::bad_alloc&) {
      return TooLarge(path);
    }
    fd.reset();
  }
  if (Status writable = files::CheckReplaceable(path); !writable.ok())
    return writable;
  return files::DirectoryLock::CheckLockable(path);
}

namespace {

Status NoEntry(const std::string& name, const std::string& path) {
  return Status::Error("no entry " + base::QuoteForMessage(name) + " in " +
                       path);
}

// The catalogue file `path` under the directory lock, read once: the lock
// and the content are the caller's until it has written the new text
// (WriteChange). `out`, when not null, gets the line about the open.
class LockedCatalogue {
 public:
  Status Open(const std::string& path, std::ostream* out) {
    path_ = path;
    if (Status locked = lock_.Lock(path); !locked.ok()) return locked;
    // No other store is under way here now, so any temporary file of ours
    // is what a killed run left.
    files::RemoveLeftoverTemporaries(lock_.target());
    if (Status opened = files::OpenForReading(lock_.target(), &fd_);
        !opened.ok()) {
      if (out != nullptr)
        *out << files::FileErrorText("open", path, opened) << "\n";
      // A missing file starts an empty catalogue; any other failure would
      // lose the entries that the file may hold.
      if (opened.error_number() != ENOENT) {
        return Status::Error(ReadErrorText("open", path, opened));
      }
    } else if (out != nullptr) {
      *out << catalog::OpenedLine(path) << "\n";
    }
    return Status::Ok();
  }

  // Reads the whole file into `*content` (nothing for a missing file). May
  // throw std::bad_alloc.
  Status Read(std::string* content) {
    content->clear();
    if (!fd_.valid()) return Status::Ok();
    if (Status read = files::ReadAll(fd_.get(), content); !read.ok()) {
      return Status::Error(ReadErrorText("read", path_, read));
    }
    return Status::Ok();
  }

  // Replaces the file with `pieces`; the file read stays open until then.
  Status Write(const std::vector<std::string_view>& pieces) {
    return Write(
        [&pieces](const files::PieceSink& sink) { return sink(pieces); });
  }

  // Replaces the file with what `write` gives.
  Status Write(const files::ContentsWriter& write) {
    Status written = files::ReplaceFile(path_, lock_.target(), write);
    if (!written.ok()) {
      // Whichever step failed, the catalogue's message says "write".
      return Status::Error(
          files::FileErrorText("write", path_, written.error_number()));
    }
    return Status::Ok();
  }

 private:
  std::string path_;
  files::DirectoryLock lock_;
  files::UniqueFd fd_;
};

// Sets (`tools` not null) or removes the entry `name` of `*content`, the
// text of the catalogue file `path`, into `*stored`, and sets `*found` to
// what the entry held; may free `*content` (StoreByDecoding). A text that
// a store wrote is copied but for what changes; any other is decoded
// whole. May throw std::bad_alloc.
Status ChangeText(std::string* content, const std::string& path,
                  const std::string& name, const catalog::Tools* tools,
                  StoredText* stored, std::optional<json::JsonValue>* found) {
  bool copied = tools ? StoreByCopying(*content, name, *tools, stored, found)
                      : RemoveByCopying(*content, name, stored, found);
  if (copied) return Status::Ok();
  catalog::CatalogueProblem problem =
      tools ? StoreByDecoding(content, name, *tools, stored, found)
            : RemoveByDecoding(content, name, stored, found);
  if (problem != catalog::CatalogueProblem::kNone &&
      problem != catalog::CatalogueProblem::kBlank) {
    return Status::Error(catalog::NoCatalogueMessage(path, *content));
  }
  return Status::Ok();
}

// Sets (`tools` not null) or removes the entry `name` of the catalogue file
// `path` under the directory lock, as WriteJson and RemoveEntry tell; `out`
// (not null for a store) gets the line about the open.
Status ChangeEntry(const std::string& path, const std::string& name,
                   const catalog::Tools* tools, std::ostream* out,
                   std::optional<json::JsonValue>* previous) {
  LockedCatalogue catalogue;
  if (Status opened = catalogue.Open(path, out); !opened.ok()) return opened;
  std::string content;
  StoredText stored;
  std::optional<json::JsonValue> found;
  std::vector<std::string_view> pieces;
  try {
    if (Status read = catalogue.Read(&content); !read.ok()) return read;
    Status changed = ChangeText(&content, path, name, tools, &stored, &found);
    if (!changed.ok()) return changed;
    if (tools == nullptr && !found) return NoEntry(name, path);
    pieces = stored.Pieces(content);
  } catch (const std::bad_alloc&) {
    return TooLarge(path);
  }
  if (Status written = catalogue.Write(pieces); !written.ok()) return written;
  if (previous != nullptr) *previous = std::move(found);
  return Status::Ok();
}

// The indexes of the entries added that the store takes, in the byte order
// of their names: of an added name that `table` (in that order) holds, or
// that an entry of a lower index took, none; those go to `*left_out` (when
// not null) in the order of their indexes.
std::vector<size_t> AddedOrder(const catalog::CatalogueTable& table,
                               const EntryMaker& added,
                               std::vector<std::string>* left_out) {
  std::vector<size_t> order(added.count);
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return added.name(a) < added.name(b);
  });
  std::vector<size_t> dropped;
  size_t kept = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    std::string_view name = added.name(order[i]);
    bool taken = kept > 0 && added.name(order[kept - 1]) == name;
    auto stored =
        std::lower_bound(table.begin(), table.end(), name,
                         [](const catalog::CatalogueEntry& entry,
                            std::string_view n) { return entry.first < n; });
    if (taken || (stored != table.end() && stored->first == name)) {
      dropped.push_back(order[i]);
    } else {
      order[kept++] = order[i];
    }
  }
  order.resize(kept);
  if (left_out != nullptr) {
    std::sort(dropped.begin(), dropped.end());
    for (size_t index : dropped) left_out->emplace_back(added.name(index));
  }
  return order;
}

// Bytes of the new text gathered before they are written.
constexpr size_t kWriteChunk = 32 * 1024;

// Writes to `sink` the catalogue of the entries of `table` and those of
// `added` that `order` takes, as EncodeCatalogue writes it, each entry
// encoded (and each new record made) only as its turn comes. Returns 0 or
// the sink's errno; may throw std::bad_alloc.
int WriteMerged(const catalog::CatalogueTable& table, const EntryMaker& added,
                const std::vector<size_t>& order,
                const files::PieceSink& sink) {
  std::string buffer;
  auto put = [&sink](std::string_view bytes) {
    return sink(std::span<const std::string_view>(&bytes, 1));
  };
  if (table.empty() && order.empty()) return put(catalog::kEmptyCatalogue);
  buffer.reserve(kWriteChunk + kWriteChunk / 4);
  buffer.push_back('{');
  size_t stored = 0;
  size_t next = 0;
  while (stored < table.size() || next < order.size()) {
    buffer.append(stored + next == 0 ? catalog::kFirstEntryBreak
                                     : catalog::kEntrySeparator);
    if (next == order.size() ||
        (stored < table.size() &&
         table[stored].first < added.name(order[next]))) {
      const catalog::CatalogueEntry& entry = table[stored++];
      if (const catalog::Tools* tools =
              std::get_if<catalog::Tools>(&entry.second)) {
        catalog::AppendCatalogueEntry(&buffer, entry.first, *tools);
      } else {
        catalog::AppendCatalogueEntry(&buffer, entry.first,
                                      std::get<json::JsonValue>(entry.second));
      }
    } else {
      size_t index = order[next++];
      catalog::AppendCatalogueEntry(&buffer, added.name(index),
                                    added.record(index));
    }
    if (buffer.size() >= kWriteChunk) {
      if (int error = put(buffer)) return error;
      buffer.clear();
    }
  }
  buffer.append(catalog::kLastEntryBreak);
  buffer.push_back('}');
  return put(buffer);
}

}  // namespace

Status EditEntry(const std::string& name,
                 const std::optional<std::string>& new_name,
                 const EntryEdit& edit, const std::string& path) {
  bool rename = new_name && *new_name != name;
  LockedCatalogue catalogue;
  if (Status opened = catalogue.Open(path, nullptr); !opened.ok()) {
    return opened;
  }
  std::string content;
  StoredText stored;
  std::vector<std::string_view> pieces;
  try {
    if (Status read = catalogue.Read(&content); !read.ok()) return read;
    // The entry and the name it takes, read without building the others.
    std::optional<json::JsonValue> entry;
    std::optional<json::JsonValue> holder;  // of the new name
    EntryFinder finder;
    finder.Find(name, &entry);
    if (rename) finder.Find(*new_name, &holder);
    if (Status read = FindEntries(content, path, &finder); !read.ok()) {
      return read;
    }
    if (!entry) return NoEntry(name, path);
    if (holder) {
      return Status::Error(base::QuoteForMessage(*new_name) +
                           " already exists");
    }
    catalog::Tools record;
    if (Status made = edit(*entry, &record); !made.ok()) return made;

    std::optional<json::JsonValue> found;
    std::string renamed;  // the text without the entry `name`
    if (rename) {
      Status removed =
          ChangeText(&content, path, name, nullptr, &stored, &found);
      if (!removed.ok()) return removed;
      for (std::string_view piece : stored.Pieces(content)) {
        renamed.append(piece);
      }
      std::string().swap(content);
      content = std::move(renamed);
      stored = StoredText();
    }
    Status changed = ChangeText(&content, path, rename ? *new_name : name,
                                &record, &stored, &found);
    if (!changed.ok()) return changed;
    pieces = stored.Pieces(content);
  } catch (const std::bad_alloc&) {
    return TooLarge(path);
  }
  return catalogue.Write(pieces);
}

Status AddEntries(const EntryChoice& choose, const std::string& path,
                  std::vector<std::string>* left_out) {
  std::vector<NewEntry> entries;
  return AddEntriesAsWritten(
      [&](const json::JsonObject& current, EntryMaker* added) {
        if (Status chosen = choose(current, &entries); !chosen.ok()) {
          return chosen;
        }
        added->count = entries.size();
        added->name = [&](size_t index) -> std::string_view {
          return entries[index].name;
        };
        added->record = [&](size_t index) { return entries[index].tools; };
        return Status::Ok();
      },
      path, left_out);
}

Status AddEntriesAsWritten(const EntryMakerChoice& choose,
                           const std::string& path,
                           std::vector<std::string>* left_out) {
  LockedCatalogue catalogue;
  if (Status opened = catalogue.Open(path, nullptr); !opened.ok()) {
    return opened;
  }
  catalog::CatalogueTable table;
  EntryMaker added;
  std::vector<size_t> order;  // of the entries added, by name
  try {
    std::string content;
    if (Status read = catalogue.Read(&content); !read.ok()) return read;
    catalog::CatalogueProblem problem = catalog::CatalogueProblem::kNone;
    std::optional<json::JsonObject> decoded =
        catalog::DecodeCatalogue(content, &problem);
    if (problem != catalog::CatalogueProblem::kNone &&
        problem != catalog::CatalogueProblem::kBlank) {
      return Status::Error(catalog::NoCatalogueMessage(path, content));
    }
    std::string().swap(content);
    json::JsonObject current =
        decoded ? std::move(*decoded) : json::JsonObject();
    decoded.reset();
    if (Status chosen = choose(current, &added); !chosen.ok()) return chosen;
    table = catalog::ToCatalogueTable(std::move(current));
    order = AddedOrder(table, added, left_out);
  } catch (const std::bad_alloc&) {
    return TooLarge(path);
  }
  bool out_of_memory = false;
  Status written = catalogue.Write([&](const files::PieceSink& sink) {
    try {
      return WriteMerged(table, added, order, sink);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return ENOMEM;
    }
  });
  if (out_of_memory) return TooLarge(path);
  return written;
}

Status WriteJson(const std::string& type, const std::string& name,
                 const std::string& method, const std::string& data,
                 std::ostream& out, const std::string& path,
                 std::optional<json::JsonValue>* replaced) {
  catalog::Tools tools{type, data, method};
  return ChangeEntry(path, name, &tools, &out, replaced);
}

Status RemoveEntry(const std::string& name, const std::string& path,
                   json::JsonValue* removed) {
  std::optional<json::JsonValue> found;
  Status status = ChangeEntry(path, name, nullptr, nullptr, &found);
  if (status.ok() && removed != nullptr) *removed = std::move(*found);
  return status;
}

}  // namespace store

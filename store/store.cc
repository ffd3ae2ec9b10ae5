#include "store/store.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "catalog/catalogue.h"
#include "catalog/list_files.h"
#include "files/directory_lock.h"
#include "files/file_util.h"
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

// Keeps the value of the last member of one name, building no other.
class EntryFinder : public json::JsonMemberVisitor {
 public:
  EntryFinder(std::string_view name, std::optional<json::JsonValue>* entry)
      : name_(name), entry_(entry) {}
  void Member(std::string_view name, json::JsonValue* value) override {
    if (name == name_) *entry_ = std::move(*value);
  }

 private:
  std::string_view name_;
  std::optional<json::JsonValue>* entry_;
};

// Reads the open catalogue file `fd` and checks it, building no catalogue;
// with `entry`, finds the entry `name` as checkStorable tells.
Status CheckContent(int fd, const std::string& path, std::string_view name,
                    std::optional<json::JsonValue>* entry) {
  std::string content;
  if (Status read = files::ReadAll(fd, &content); !read.ok()) {
    return Status::Error(ReadErrorText("read", path, read));
  }
  if (entry != nullptr) {
    std::optional<json::JsonValue> found;
    EntryFinder finder(name, &found);
    bool object = false;
    json::JsonError read = json::ReadJsonMembers(
        content, catalog::kMaxCatalogueDepth, &finder, &object);
    if ((read == json::JsonError::kNone && object) ||
        (read == json::JsonError::kInvalid &&
         json::IsJsonWhiteSpace(content))) {
      *entry = std::move(found);
      return Status::Ok();
    }
    return Status::Error(catalog::NoCatalogueMessage(path, content));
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

Status checkStorable(const std::string& path, std::string_view name,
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

// Sets (`tools` not null) or removes the entry `name` of the catalogue file
// `path` under the directory lock, as writeJSON and removeEntry tell; `out`
// (not null for a store) gets the line about the open.
Status ChangeEntry(const std::string& path, const std::string& name,
                   const catalog::Tools* tools, std::ostream* out,
                   std::optional<json::JsonValue>* previous) {
  files::DirectoryLock lock;
  if (Status locked = lock.Lock(path); !locked.ok()) return locked;
  // No other store is under way here now, so any temporary file of ours is
  // what a killed run left.
  files::RemoveLeftoverTemporaries(lock.target());

  files::UniqueFd fd;  // closed after the write
  if (Status opened = files::OpenForReading(lock.target(), &fd); !opened.ok()) {
    if (out != nullptr)
      *out << files::FileErrorText("open", path, opened) << "\n";
    // A missing file starts an empty catalogue; any other failure would lose
    // the entries that the file may hold.
    if (opened.error_number() != ENOENT) {
      return Status::Error(ReadErrorText("open", path, opened));
    }
  } else if (out != nullptr) {
    *out << catalog::OpenedLine(path) << "\n";
  }

  std::string content;
  StoredText stored;
  std::optional<json::JsonValue> found;
  std::vector<std::string_view> pieces;
  try {
    if (fd.valid()) {
      if (Status read = files::ReadAll(fd.get(), &content); !read.ok()) {
        return Status::Error(ReadErrorText("read", path, read));
      }
    }
    // A text that a store wrote is copied but for what changes; any other
    // is decoded whole.
    bool copied = tools ? StoreByCopying(content, name, *tools, &stored, &found)
                        : RemoveByCopying(content, name, &stored, &found);
    if (!copied) {
      catalog::CatalogueProblem problem =
          tools ? StoreByDecoding(&content, name, *tools, &stored, &found)
                : RemoveByDecoding(&content, name, &stored, &found);
      if (problem != catalog::CatalogueProblem::kNone &&
          problem != catalog::CatalogueProblem::kBlank) {
        return Status::Error(catalog::NoCatalogueMessage(path, content));
      }
    }
    if (tools == nullptr && !found) {
      return Status::Error("no entry " + base::QuoteForMessage(name) + " in " +
                           path);
    }
    pieces = stored.Pieces(content);
  } catch (const std::bad_alloc&) {
    return TooLarge(path);
  }

  Status written = files::ReplaceFile(path, lock.target(), pieces);
  if (!written.ok()) {
    // Whichever step failed, the catalogue's message says "write".
    return Status::Error(
        files::FileErrorText("write", path, written.error_number()));
  }
  if (previous != nullptr) *previous = std::move(found);
  return Status::Ok();
}

}  // namespace

Status writeJSON(const std::string& category, const std::string& name,
                 const std::string& method, const std::string& data,
                 std::ostream& out, const std::string& path,
                 std::optional<json::JsonValue>* replaced) {
  catalog::Tools tools{category, data, method};
  return ChangeEntry(path, name, &tools, &out, replaced);
}

Status removeEntry(const std::string& name, const std::string& path,
                   json::JsonValue* removed) {
  std::optional<json::JsonValue> found;
  Status status = ChangeEntry(path, name, nullptr, nullptr, &found);
  if (status.ok() && removed != nullptr) *removed = std::move(*found);
  return status;
}

}  // namespace store

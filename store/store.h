#ifndef STORE_STORE_H_
#define STORE_STORE_H_

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "catalog/catalogue.h"
#include "catalog/list_files.h"
#include "json/json_value.h"

namespace store {

// Tells, without printing, whether the catalogue file `path` can take a
// store: ok when it is missing, empty or white space only (a store starts an
// empty catalogue), or holds a catalogue, and the store could replace it (the
// file, if it exists, and its directory are writable, and the directory can
// be locked). Otherwise the first fault found, in the words of WriteJson:
// "open <path>: <reason>", "<path>: not a regular file", "read <path>:
// <reason>", "<path>: too large for memory", for content that is no
// catalogue the message of NoCatalogueMessage (for instance
// "data.json:7:1: expected a member name after \",\"" or "data.json: the
// top level is not an object"), "write <path>: <reason>" (for instance
// "write data.json: permission denied") or "lock <dir>: <reason>" (for
// instance "lock .: permission denied"). The content is checked as
// CheckCatalogue does, without building a catalogue. Never waits: not for a
// FIFO, nor for a store under way.
//
// When `entry` is not null, also sets it to what the entry `name` holds, as
// DecodeCatalogue gives it (of a name given twice, the last), or to
// std::nullopt when there is none (a missing or blank file included); the
// content is then decoded one entry at a time, building only that one.
base::Status CheckStorable(const std::string& path = catalog::kDataJson,
                           std::string_view name = {},
                           std::optional<json::JsonValue>* entry = nullptr);

// Stores one catalogue entry: the record {Type: type, Data: data,
// Method: method} under `name`, replacing any entry of that name, and writes
// every other entry back; the file is rewritten whole in the catalogue
// format. The file is read once. A text in the writer's layout (what a store
// wrote) is copied but for the entries that change (StoreByCopying), which
// takes about the file's size in memory; any other is decoded and encoded
// whole. Both give the same bytes.
//
// First takes an exclusive lock (DirectoryLock) on the directory in which
// the final target of `path` is replaced, and holds it from the read to the
// rename, so that concurrent stores lose no entry, also through symbolic
// links from other directories. A store that cannot take the lock is
// refused with "lock <dir>: <reason>" and prints nothing. Under the lock it
// removes the temporary files that killed stores left (see
// RemoveLeftoverTemporaries). Then it prints on `out` the one line
// "Successfully Opened <path>" or, when the open fails, "open <path>:
// <reason>", and nothing else.
//
// A missing, empty or white-space-only file starts from an empty catalogue,
// and the store creates the file (0644 less the creation mask). Any other
// content that yields no catalogue is refused, and so is a file that cannot
// be opened for another reason or cannot be read: the error names the file
// and the problem, in the words listed for CheckStorable. A FIFO, device or
// socket is refused without being read ("<path>: not a regular file"), and
// so is a file larger than the physical memory ("<path>: too large for
// memory", also when memory runs out while reading, decoding or encoding).
// A failed write fails with "write <path>: <reason>" (a file or directory
// that this user may not write, a full disk, any failed step). In every
// failing case nothing is written: the new text goes to a temporary file
// beside the real one (see ReplaceFile), which is renamed over it only when
// whole and flushed. A symbolic link is written through and stays a link;
// an existing file keeps its permission bits.
//
// When `replaced` is not null, a store that succeeds sets it to what the
// entry `name` held before, as DecodeCatalogue gives it, or to std::nullopt
// for a new entry.
base::Status WriteJson(const std::string& type, const std::string& name,
                       const std::string& method, const std::string& data,
                       std::ostream& out,
                       const std::string& path = catalog::kDataJson,
                       std::optional<json::JsonValue>* replaced = nullptr);

// Removes the entry `name` from the catalogue file `path` and writes every
// other entry back, exactly as WriteJson stores one: under the same lock,
// through the same replacement, refusing the same files with the same
// messages, and printing nothing. A catalogue left without entries is
// written "{}". Fails with "no entry \"<name>\" in <path>" (the name quoted
// as QuoteForMessage quotes it) when there is no entry of that name, a
// missing or blank file included; nothing is written then. On success sets
// `*removed` (when not null) to what the entry held.
base::Status RemoveEntry(const std::string& name,
                         const std::string& path = catalog::kDataJson,
                         json::JsonValue* removed = nullptr);

// Makes the record that takes an entry's place from what the entry holds,
// as DecodeCatalogue gives it. A failure ends the edit with that status.
using EntryEdit = std::function<base::Status(const json::JsonValue& current,
                                             catalog::Tools* record)>;

// Replaces the entry `name` of the catalogue file `path` with the record
// that `edit` makes of it, in one read and one write under the lock that
// WriteJson takes, through the same replacement, refusing the same files
// with the same messages, and printing nothing. With `new_name` given and
// not `name`, the record is stored under `new_name` and the entry `name`
// goes, in the same write (a rename). Fails, writing nothing, with "no
// entry \"<name>\" in <path>" as RemoveEntry does, with "\"<new_name>\"
// already exists" (quoted as QuoteForMessage quotes) when another entry
// holds that name, both before `edit` is called, or with the status of a
// failed `edit`.
base::Status EditEntry(const std::string& name,
                       const std::optional<std::string>& new_name,
                       const EntryEdit& edit,
                       const std::string& path = catalog::kDataJson);

// An entry for AddEntries: its name and its record.
struct NewEntry {
  std::string name;
  catalog::Tools tools;
};

// Chooses the entries to add from what the catalogue holds (its entries as
// DecodeCatalogue gives them: empty for a missing or blank file), appending
// them to `*added`. A failure ends the store with that status.
using EntryChoice = std::function<base::Status(const json::JsonObject& current,
                                               std::vector<NewEntry>* added)>;

// Adds the entries that `choose` makes of the catalogue file `path` and
// writes every other entry back, in one read and one write under the lock
// that WriteJson takes, through the same replacement, refusing the same
// files with the same messages, and printing nothing. An entry is never
// replaced: an added name that the catalogue holds already, or that an
// earlier added entry took, is left out and appended to `*left_out` (when
// not null). Fails, writing nothing, with the status of a failed `choose`.
// Decodes the catalogue whole, so takes about twice the file's size in
// memory besides the new entries (see AddEntriesAsWritten).
base::Status AddEntries(const EntryChoice& choose,
                        const std::string& path = catalog::kDataJson,
                        std::vector<std::string>* left_out = nullptr);

// The entries for AddEntriesAsWritten: how many, the name of each, and the
// record of each, made only as the entry is written, so that the records
// are never held all at once.
struct EntryMaker {
  size_t count = 0;
  // The name of entry `index` (below count): a view that lives as long as
  // the store.
  std::function<std::string_view(size_t index)> name;
  // The record of entry `index`. May be called more than once for an entry
  // (each time giving the same), and may throw std::bad_alloc.
  std::function<catalog::Tools(size_t index)> record;
};

// Chooses the entries to add as EntryChoice does, setting `*added`.
using EntryMakerChoice = std::function<base::Status(
    const json::JsonObject& current, EntryMaker* added)>;

// AddEntries with the entries that `choose` sets out, each record made as it
// is written to the new file: the same lock, read, replacement, refusals,
// messages and bytes, the same entries left out (appended to `*left_out` in
// the order of their indexes). Takes about twice the catalogue's size in
// memory besides what `choose` holds, and none for the new text.
base::Status AddEntriesAsWritten(const EntryMakerChoice& choose,
                                 const std::string& path = catalog::kDataJson,
                                 std::vector<std::string>* left_out = nullptr);

}  // namespace store

#endif  // STORE_STORE_H_

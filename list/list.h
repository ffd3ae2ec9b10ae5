#ifndef LIST_LIST_H_
#define LIST_LIST_H_

#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "catalog/list_files.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "list/catalogue.h"
#include "row/read.h"
#include "row/repository.h"

namespace list {

// One file of the list directory as read.
struct ListFile {
  // Ok, or the failure of its open or read (files::OpenForReading,
  // files::ReadAll), whose message is the reason.
  base::Status status;
  std::string text;  // the whole content; the bytes before a failed read
  bool read() const { return status.ok(); }
  bool missing() const { return status.error_number() == ENOENT; }
};

// The five files that vet looks at.
struct ListFiles {
  std::string root;  // the real path of the list directory
  ListFile data_json;
  ListFile type_list;
  ListFile head;
  ListFile foot;
  ListFile readme;
};

// Reads the five files of the directory `dir`; a file that cannot be opened
// or read has its error set, and what was read before stays. A file whose
// real path leaves `dir` (a symbolic link to a file elsewhere) is not
// opened: its error is OutsideListError() (list/inside_list.h). Fails only
// when `dir` itself cannot be opened as a directory: "<dir>: <reason>".
base::Status ReadListFiles(const std::string& dir, ListFiles* files);

// One entry of data.json.
struct Entry {
  std::string_view name;
  // Of its name in data.json; of the last occurrence, the one that counts,
  // when the name is given more than once.
  json::TextPosition place;
  // When the name is given more than once, the places of the occurrences
  // before the last, in text order; else empty.
  std::vector<json::TextPosition> earlier_places;
  // As DecodeCatalogue gives it, when some entry is of another shape; else
  // null.
  const json::JsonValue* value = nullptr;
  // Set when the value is an object whose Type, Data and Method are strings,
  // which the views below then show.
  bool shaped = false;
  // Facts of a shaped entry, as told below.
  bool placeholder = false;
  bool code_host_page_without_repository = false;
  std::string_view type;
  std::string_view data;
  std::string_view method;
  // The facts of a shaped entry, each worked out once as the list is
  // loaded. Its row's first link, looked for after its group when the row
  // begins with it (row::EntryLink).
  row::RowLink link;
  // Its group key (row::GroupKey), one text for each key of the catalogue.
  std::string_view group_key;
  // `placeholder`: whether the description of its row
  // (row::DescriptionCell) is row::kPlaceholderDescription.
  // The repository its link leads into: for an http or https URL of the
  // code host (row::IsOnHost) whose path names one, owner and name as typed
  // and a ".git" ending of the name dropped (row::RepositoryPathOf); else
  // none.
  std::optional<row::RepositoryView> repository;
  // `code_host_page_without_repository`: whether its link is a URL with a
  // host on the code host (any scheme, or none) whose decoded path names no
  // repository (row::RepositoryOfPath): an organisation's or a user's page,
  // or the host's own.
};

// The entries of a catalogue text as vet's rules read them, each with its
// facts, in ascending byte order of their names. The entries point into the
// members below: a LoadedEntries is not copied.
struct LoadedEntries {
  LoadedEntries() = default;
  LoadedEntries(const LoadedEntries&) = delete;
  LoadedEntries& operator=(const LoadedEntries&) = delete;

  // data.json's text, decoded where it stands (LoadCatalogue), so held
  // where it does not move.
  std::unique_ptr<std::string> text;
  // What tabulate makes of the text: its entries, or, when some entry is of
  // another shape, `publishable.decoded` with every entry.
  PublishableEntries publishable;
  std::vector<Entry> entries;
  // What the facts of the entries are views of, where the text does not
  // hold them as they are: each group key once, and the decoded owner and
  // name of a repository whose link holds an escape.
  std::unordered_set<std::string> group_keys;
  std::deque<std::string> decoded_repositories;
  // False when data.json cannot be read or holds no catalogue (as CheckList
  // finds it): the rules that hold something against the whole list then
  // have nothing to go by. A missing or blank file is an empty catalogue.
  bool readable = true;
};

// Takes `text`, the text of data.json, into `*catalogue`, reads its entries
// as tabulate does (LoadCatalogue; a blank text gives none), finds the
// places of each entry's name (place, earlier_places) in the same scan, and
// works out the facts of each shaped entry, its repository as a link of
// `code_host` leads into one. A text that is no catalogue gives no entries
// and sets `publishable.no_catalogue`, its text left as it was.
void LoadEntries(std::string text, LoadedEntries* catalogue,
                 std::string_view code_host);

}  // namespace list

#endif  // LIST_LIST_H_

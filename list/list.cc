#include "list/list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/str_cat.h"
#include "catalog/entry_record.h"
#include "catalog/list_files.h"
#include "catalog/member_places.h"
#include "files/file_util.h"
#include "files/unique_fd.h"
#include "list/inside_list.h"
#include "row/compose.h"
#include "row/read.h"
#include "row/target.h"
#include "web/url.h"

namespace list {
namespace {

// Reads the file `name` of the list in `dir`, whose real path is `root`:
// one that leaves the list through a link is not read.
void ReadListFile(const std::string& root, const std::string& dir,
                  const char* name, ListFile* file) {
  files::UniqueFd fd;
  file->status = OpenInsideList(root, dir + "/" + name, &fd);
  if (file->status.ok()) file->status = files::ReadAll(fd.get(), &file->text);
}

// What the entries' facts are worked out with.
struct FactContext {
  std::string_view code_host;
  LoadedEntries* catalogue;
  std::string key;  // the memory of each group key as it is made
};

// Sets what the link of `entry` tells of the code host, with one parse at
// most.
void TakeLinkFacts(FactContext& context, Entry* entry) {
  if (!entry->link.found) return;
  std::string decoded_path;
  row::CodeHostLink link =
      row::CodeHostLinkOf(entry->link.target, context.code_host, &decoded_path);
  entry->code_host_page_without_repository = link.page_without_repository;
  if (link.repository && link.decoded) {
    // The views are of `decoded_path`: kept where they stay valid.
    std::string& kept = context.catalogue->decoded_repositories.emplace_back(
        base::StrCat({link.repository->owner, "/", link.repository->name}));
    size_t owner = link.repository->owner.size();
    link.repository =
        row::RepositoryView{std::string_view(kept).substr(0, owner),
                            std::string_view(kept).substr(owner + 1)};
  }
  entry->repository = link.repository;
}

// Makes `entry` (its name set) a shaped one, with the fields of `record`
// and the facts derived from them.
void TakeRecord(const catalog::EntryView& record, FactContext& context,
                Entry* entry) {
  entry->shaped = true;
  entry->type = record.type;
  entry->data = record.data;
  entry->method = record.method;
  row::AssignGroupKey(entry->type, entry->method, &context.key);
  entry->group_key = *context.catalogue->group_keys.insert(context.key).first;
  entry->link =
      row::EntryLinkInGroup(entry->data, entry->group_key, entry->name);
  entry->placeholder = row::DescriptionCell(entry->data, entry->link) ==
                       row::kPlaceholderDescription;
  TakeLinkFacts(context, entry);
}

// The entry of a decoded member, its shape told.
Entry EntryOf(const json::JsonMember& member, FactContext& context) {
  Entry entry;
  entry.name = member.first;
  entry.value = &member.second;
  catalog::EntryView record;
  if (catalog::ReadEntryRecord(member.second, &record)) {
    TakeRecord(record, context, &entry);
  }
  return entry;
}

// Sets the places of `entries`, which stand as `places` tells them.
void PlaceEntries(const catalog::EntryPlaces& places,
                  std::vector<Entry>* entries) {
  // One for each entry, as both come from the same text.
  if (places.last.size() != entries->size()) return;
  for (size_t i = 0; i < entries->size(); ++i) {
    (*entries)[i].place = places.last[i];
  }
  for (const catalog::EntryPlaces::Earlier& earlier : places.earlier) {
    (*entries)[earlier.entry].earlier_places.push_back(earlier.position);
  }
}

}  // namespace

base::Status ReadListFiles(const std::string& dir, ListFiles* files) {
  files::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return base::Status::Error(web::RedactCredentials(dir) + ": " +
                               files::ErrnoText(errno));
  }
  fd.reset();
  std::string& root = files->root;
  if (base::Status real = RealListDirectory(dir, &root); !real.ok()) {
    return base::Status::Error(web::RedactCredentials(dir) + ": " +
                               real.message());
  }
  ReadListFile(root, dir, catalog::kDataJson, &files->data_json);
  ReadListFile(root, dir, catalog::kTypeList, &files->type_list);
  ReadListFile(root, dir, catalog::kHeadTemplate, &files->head);
  ReadListFile(root, dir, catalog::kFootTemplate, &files->foot);
  ReadListFile(root, dir, catalog::kReadme, &files->readme);
  return base::Status::Ok();
}

void LoadEntries(std::string text, LoadedEntries* catalogue,
                 std::string_view code_host) {
  catalogue->text = std::make_unique<std::string>(std::move(text));
  // The places come from the scan that reads the entries.
  catalog::EntryPlaces places;
  catalogue->publishable = LoadCatalogue(catalogue->text.get(), &places);
  if (!catalogue->publishable.no_catalogue.empty()) return;

  FactContext context{code_host, catalogue, {}};
  const json::JsonObject& decoded = catalogue->publishable.decoded;
  size_t count =
      decoded.empty() ? catalogue->publishable.entries.size() : decoded.size();
  catalogue->entries.resize(count);
  if (decoded.empty()) {
    for (size_t i = 0; i < count; ++i) {
      const catalog::EntryView& view = catalogue->publishable.entries[i];
      Entry& entry = catalogue->entries[i];
      entry.name = view.name;
      TakeRecord(view, context, &entry);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      catalogue->entries[i] = EntryOf(decoded[i], context);
    }
  }
  PlaceEntries(places, &catalogue->entries);
}

}  // namespace list

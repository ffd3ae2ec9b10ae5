#include "vet/list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "catalog/file_util.h"
#include "catalog/member_places.h"
#include "catalog/unique_fd.h"
#include "web/url.h"

namespace vet {
namespace {

void ReadListFile(const std::string& dir, const char* name, ListFile* file) {
  catalog::UniqueFd fd;
  file->status = catalog::OpenForReading(dir + "/" + name, &fd);
  if (file->status.ok()) file->status = catalog::ReadAll(fd.get(), &file->text);
}

// The entry of a decoded member, its shape told.
Entry EntryOf(const catalog::JsonMember& member) {
  Entry entry;
  entry.name = member.first;
  entry.value = &member.second;
  const catalog::JsonObject* record = member.second.AsObject();
  if (record == nullptr) return entry;
  const catalog::JsonValue* type = catalog::FindMember(*record, "Type");
  const catalog::JsonValue* data = catalog::FindMember(*record, "Data");
  const catalog::JsonValue* method = catalog::FindMember(*record, "Method");
  if (type && data && method && type->AsString() && data->AsString() &&
      method->AsString()) {
    entry.shaped = true;
    entry.type = *type->AsString();
    entry.data = *data->AsString();
    entry.method = *method->AsString();
  }
  return entry;
}

// Sets the place of each of `entries` (in name order) from `places`.
void PlaceEntries(std::vector<catalog::MemberPlace> places,
                  std::vector<Entry>* entries) {
  // In name order, a repeated name in text order (the sort is stable), to
  // walk beside the entries. A catalogue that the writer wrote is in order
  // already.
  auto by_name = [](const catalog::MemberPlace& a,
                    const catalog::MemberPlace& b) { return a.name < b.name; };
  if (!std::is_sorted(places.begin(), places.end(), by_name)) {
    std::stable_sort(places.begin(), places.end(), by_name);
  }
  size_t next = 0;
  for (Entry& entry : *entries) {
    while (next < places.size() && places[next].name < entry.name) ++next;
    while (next + 1 < places.size() && places[next + 1].name == entry.name) {
      entry.earlier_places.push_back(places[next].position);
      ++next;
    }
    if (next < places.size() && places[next].name == entry.name) {
      entry.place = places[next].position;
    }
  }
}

}  // namespace

catalog::Status ReadListFiles(const std::string& dir, ListFiles* files) {
  catalog::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return catalog::Status::Error(web::RedactCredentials(dir) + ": " +
                                  catalog::ErrnoText(errno));
  }
  fd.reset();
  ReadListFile(dir, kDataJson, &files->data_json);
  ReadListFile(dir, kTypeList, &files->type_list);
  ReadListFile(dir, kHeadTemplate, &files->head);
  ReadListFile(dir, kFootTemplate, &files->foot);
  ReadListFile(dir, kReadme, &files->readme);
  return catalog::Status::Ok();
}

void LoadEntries(std::string text, Catalogue* catalogue) {
  // The places first: loading decodes the strings in place.
  std::vector<catalog::MemberPlace> places =
      catalog::TopLevelMemberPlaces(text);
  catalogue->text = std::make_unique<std::string>(std::move(text));
  catalogue->loaded = readme::LoadCatalogue(catalogue->text.get());
  if (!catalogue->loaded.no_catalogue.empty()) return;

  const catalog::JsonObject& decoded = catalogue->loaded.decoded;
  size_t count =
      decoded.empty() ? catalogue->loaded.entries.size() : decoded.size();
  catalogue->entries.resize(count);
  if (decoded.empty()) {
    for (size_t i = 0; i < count; ++i) {
      const catalog::EntryView& view = catalogue->loaded.entries[i];
      Entry& entry = catalogue->entries[i];
      entry.name = view.name;
      entry.shaped = true;
      entry.type = view.type;
      entry.data = view.data;
      entry.method = view.method;
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      catalogue->entries[i] = EntryOf(decoded[i]);
    }
  }
  PlaceEntries(std::move(places), &catalogue->entries);
}

}  // namespace vet

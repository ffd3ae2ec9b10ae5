#include "vet/list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "catalog/catalogue.h"
#include "catalog/file_util.h"
#include "catalog/member_places.h"

namespace vet {
namespace {

void ReadListFile(const std::string& dir, const char* name, ListFile* file) {
  int fd = catalog::OpenForReading(dir + "/" + name, &file->error);
  if (fd < 0) return;
  file->error = catalog::ReadAll(fd, &file->text);
  close(fd);
}

}  // namespace

catalog::Status ReadListFiles(const std::string& dir, ListFiles* files) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return catalog::Status::Error(dir + ": " + catalog::ErrnoText(errno));
  }
  close(fd);
  ReadListFile(dir, kDataJson, &files->data_json);
  ReadListFile(dir, kTypeList, &files->type_list);
  ReadListFile(dir, kHeadTemplate, &files->head);
  ReadListFile(dir, kFootTemplate, &files->foot);
  ReadListFile(dir, kReadme, &files->readme);
  return catalog::Status::Ok();
}

Catalogue LoadEntries(std::string_view text) {
  Catalogue catalogue;
  std::optional<catalog::JsonObject> decoded = catalog::decodeCatalogue(text);
  if (!decoded) return catalogue;
  catalogue.decoded = std::move(*decoded);

  // The places in name order, of a repeated name the last (the stable sort
  // keeps text order among equal names), to walk beside the sorted entries.
  std::vector<catalog::MemberPlace> places =
      catalog::TopLevelMemberPlaces(text);
  std::stable_sort(
      places.begin(), places.end(),
      [](const catalog::MemberPlace& a, const catalog::MemberPlace& b) {
        return a.name < b.name;
      });
  size_t next_place = 0;

  catalogue.entries.reserve(catalogue.decoded.size());
  for (const catalog::JsonMember& member : catalogue.decoded) {
    Entry& entry = catalogue.entries.emplace_back();
    entry.name = member.first;
    entry.value = &member.second;
    while (next_place < places.size() && places[next_place].name < member.first)
      ++next_place;
    while (next_place + 1 < places.size() &&
           places[next_place + 1].name == member.first)
      ++next_place;
    if (next_place < places.size() && places[next_place].name == member.first) {
      entry.place = places[next_place].position;
    }
    const catalog::JsonObject* record = member.second.AsObject();
    if (record == nullptr) continue;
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
  }
  return catalogue;
}

}  // namespace vet

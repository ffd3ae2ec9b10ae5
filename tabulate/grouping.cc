#include "tabulate/grouping.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "catalog/catalogue.h"

namespace tabulate {
namespace {

constexpr std::string_view kFields[] = {"Type", "Data", "Method"};

bool IsJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Tells why decodeCatalogue gave no catalogue, from the first bytes alone:
// a text that begins with "{" can only have failed as JSON.
std::string WhyNoCatalogue(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return "begins with a byte-order mark, which JSON does not allow";
  }
  auto first = std::find_if_not(text.begin(), text.end(), IsJsonSpace);
  if (first != text.end() && *first == '{') return "is not valid JSON";
  return "holds no JSON object at its top level";
}

void CheckEntry(const catalog::JsonMember& entry,
                std::vector<std::string>* problems) {
  const catalog::JsonObject* record = entry.second.AsObject();
  if (record == nullptr) {
    problems->push_back("entry " + QuoteName(entry.first) +
                        ": is not an object");
    return;
  }
  for (std::string_view field : kFields) {
    const catalog::JsonValue* member = catalog::FindMember(*record, field);
    if (member == nullptr) {
      problems->push_back("entry " + QuoteName(entry.first) + ": has no " +
                          std::string(field));
    } else if (member->AsString() == nullptr) {
      problems->push_back("entry " + QuoteName(entry.first) + ": " +
                          std::string(field) + " is not a string");
    }
  }
}

// The string member `name` of a sorted record, or nullptr.
std::string* StringMember(catalog::JsonObject& record, std::string_view name) {
  auto it = std::lower_bound(record.begin(), record.end(), name,
                             [](const catalog::JsonMember& m,
                                std::string_view n) { return m.first < n; });
  if (it == record.end() || it->first != name) return nullptr;
  return std::get_if<std::string>(&it->second.value);
}

}  // namespace

LoadedCatalogue LoadCatalogue(std::string text) {
  LoadedCatalogue loaded;
  if (std::all_of(text.begin(), text.end(), IsJsonSpace)) return loaded;
  std::optional<catalog::JsonObject> decoded = catalog::decodeCatalogue(text);
  if (!decoded) {
    loaded.problems.push_back(WhyNoCatalogue(text));
    return loaded;
  }
  text.clear();
  loaded.buffer = std::move(text);
  for (const catalog::JsonMember& entry : *decoded) {
    CheckEntry(entry, &loaded.problems);
  }
  loaded.entries = std::move(*decoded);
  return loaded;
}

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

GroupTable GroupEntries(catalog::JsonObject catalogue, std::ostream& out) {
  // Entries are visited group by group, in the order in which the groups
  // first occur. Each line shows a whole group, so a group's lines then
  // come from rows still in the cache; visiting in name order would read
  // every group's rows from main memory for each of its entries.
  std::vector<std::string> keys(catalogue.size());
  std::vector<std::vector<std::size_t>> visits;
  {
    std::unordered_map<std::string_view, std::size_t> visit_of_key;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
      catalog::JsonObject* record = catalogue[i].second.AsObject();
      if (record == nullptr) continue;
      std::string* type = StringMember(*record, "Type");
      std::string* method = StringMember(*record, "Method");
      if (type == nullptr || method == nullptr ||
          StringMember(*record, "Data") == nullptr) {
        continue;
      }
      keys[i].reserve(type->size() + 1 + method->size());
      keys[i].append(*type).append("/").append(*method);
      auto [it, added] = visit_of_key.try_emplace(keys[i], visits.size());
      if (added) visits.emplace_back();
      visits[it->second].push_back(i);
    }
  }

  GroupTable groups;
  groups.reserve(visits.size());
  for (const std::vector<std::size_t>& visit : visits) {
    for (std::size_t i : visit) {
      auto& [name, value] = catalogue[i];
      catalog::JsonObject& record = *value.AsObject();
      Table tool;
      tool.Set(std::move(name),
               MakeText(std::move(*StringMember(record, "Data"))));
      // The rest of the record is no longer needed; release it as we go.
      catalog::JsonObject().swap(record);

      auto group = groups.find(keys[i]);
      if (group == groups.end()) {
        out << "<nil>\n";
        groups.emplace(std::move(keys[i]), std::move(tool));
      } else {
        PrintTable(group->second, out);
        out << '\n';
        group->second = std::move(mergeKeys(tool, group->second));
      }
    }
  }
  return groups;
}

std::vector<const Group*> SortedGroups(const GroupTable& groups) {
  std::vector<const Group*> sorted;
  sorted.reserve(groups.size());
  for (const Group& group : groups) sorted.push_back(&group);
  // std::string compares as unsigned bytes, a prefix first.
  std::sort(sorted.begin(), sorted.end(),
            [](const Group* a, const Group* b) { return a->first < b->first; });
  return sorted;
}

void PrintGroupTable(const GroupTable& groups, std::ostream& out) {
  out << "map[";
  bool first = true;
  for (const Group* group : SortedGroups(groups)) {
    if (!first) out << ' ';
    first = false;
    out << group->first << ':';
    PrintTable(group->second, out);
  }
  out << ']';
}

}  // namespace tabulate

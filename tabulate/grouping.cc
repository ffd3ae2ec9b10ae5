#include "tabulate/grouping.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "catalog/catalogue.h"
#include "tabulate/fd_output.h"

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

// The string members Type, Data and Method of a record, found in one pass;
// a member that is missing or not a string is nullptr.
struct Fields {
  std::string* type = nullptr;
  std::string* data = nullptr;
  std::string* method = nullptr;
};

Fields RecordFields(catalog::JsonObject& record) {
  Fields fields;
  for (auto& [name, value] : record) {
    std::string* text = std::get_if<std::string>(&value.value);
    if (text == nullptr) continue;
    if (name == "Type") {
      fields.type = text;
    } else if (name == "Data") {
      fields.data = text;
    } else if (name == "Method") {
      fields.method = text;
    }
  }
  return fields;
}

// An entry of the catalogue waiting for its visit, and its row.
struct Pending {
  std::size_t index;
  std::string* data;
};

// The entries of one group, in name order.
struct Visit {
  const std::string* key;
  std::vector<Pending> entries;
};

}  // namespace

LoadedCatalogue LoadCatalogue(std::string_view text) {
  LoadedCatalogue loaded;
  if (std::all_of(text.begin(), text.end(), IsJsonSpace)) return loaded;
  std::optional<catalog::JsonObject> decoded = catalog::decodeCatalogue(text);
  if (!decoded) {
    loaded.problems.push_back(WhyNoCatalogue(text));
    return loaded;
  }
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
  std::unordered_map<std::string, std::size_t> visit_of_key;
  std::vector<Visit> visits;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    catalog::JsonObject* record = catalogue[i].second.AsObject();
    if (record == nullptr) continue;
    Fields fields = RecordFields(*record);
    if (fields.type == nullptr || fields.data == nullptr ||
        fields.method == nullptr) {
      continue;
    }
    std::string key;
    key.reserve(fields.type->size() + 1 + fields.method->size());
    key.append(*fields.type).append("/").append(*fields.method);
    auto [it, added] = visit_of_key.try_emplace(std::move(key), visits.size());
    if (added) visits.push_back(Visit{&it->first, {}});
    visits[it->second].entries.push_back(Pending{i, fields.data});
  }

  // Writing to a file descriptor, the rows need not be copied: they stay
  // in `groups` until the flush at the end.
  auto* direct = dynamic_cast<FdOutputBuffer*>(out.rdbuf());
  GroupTable groups;
  groups.reserve(visits.size());
  for (const Visit& visit : visits) {
    for (const Pending& pending : visit.entries) {
      auto& [name, value] = catalogue[pending.index];
      Table tool;
      tool.Set(std::move(name), MakeText(std::move(*pending.data)));
      // The rest of the record is no longer needed; release it as we go.
      catalog::JsonObject().swap(*value.AsObject());

      auto group = groups.find(*visit.key);
      if (group == groups.end()) {
        out << "<nil>\n";
        groups.emplace(*visit.key, std::move(tool));
      } else {
        if (direct != nullptr) {
          PrintTable(group->second, *direct);
        } else {
          PrintTable(group->second, out);
        }
        out << '\n';
        group->second = std::move(mergeKeys(tool, group->second));
      }
    }
  }
  if (direct != nullptr) out.flush();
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

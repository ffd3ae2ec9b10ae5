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

// An entry of the catalogue waiting for its visit, with its row.
struct Pending {
  std::string name;
  ValuePtr row;
};

// The entries of one group, in the order of their visits.
struct Visit {
  const std::string* key;
  std::vector<Pending> entries;
  // The size of the group's printed form without its closing "]".
  std::size_t printed_size = 4;
  // Whether each entry's name sorts after those before it, so that each
  // entry's line is the line before it with one more entry at the end.
  bool ascending = true;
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

GroupTable GroupEntries(catalog::JsonObject catalogue, std::ostream& out,
                        std::string* scratch) {
  // Entries are visited group by group, in the order in which the groups
  // first occur. Each line shows a whole group, so a group's lines then
  // come from rows still in the cache; visiting in name order would read
  // every group's rows from main memory for each of its entries.
  std::unordered_map<std::string, std::size_t> visit_of_key;
  std::vector<Visit> visits;
  // One pass in the catalogue's order takes the rows and releases the
  // records, reading them in the order in which they lie in memory.
  for (auto& [name, value] : catalogue) {
    catalog::JsonObject* record = value.AsObject();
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
    Visit& visit = visits[it->second];
    if (!visit.entries.empty() && !(visit.entries.back().name < name)) {
      visit.ascending = false;
    }
    visit.printed_size += name.size() + 2 + fields.data->size();
    visit.entries.push_back(
        Pending{std::move(name), MakeText(std::move(*fields.data))});
    catalog::JsonObject().swap(*record);
  }
  catalog::JsonObject().swap(catalogue);

  // The printed form of each group grows by one entry per visit, in a
  // place of its own in `printed`: each line is then the group's printed
  // form so far and "]", made without walking the group again.
  std::string own;
  std::string& printed = scratch != nullptr ? *scratch : own;
  std::size_t printed_size = 0;
  for (const Visit& visit : visits) printed_size += visit.printed_size;
  printed.clear();
  printed.resize(printed_size);
  // Writing to a file descriptor, the lines need not be copied: `printed`
  // and the rows stay until the flush at the end.
  auto* direct = dynamic_cast<FdOutputBuffer*>(out.rdbuf());
  GroupTable groups;
  groups.reserve(visits.size());
  char* place = printed.data();
  for (Visit& visit : visits) {
    char* line = place;
    char* end = line;
    end = std::copy_n("map[", 4, end);
    for (Pending& pending : visit.entries) {
      const std::string& row = std::get<std::string>(pending.row->content);
      auto group = groups.find(*visit.key);
      if (group == groups.end()) {
        out << "<nil>\n";
      } else if (!visit.ascending) {
        PrintTable(group->second, out);
        out << '\n';
      } else if (direct != nullptr) {
        direct->PutReferenced(line, static_cast<std::size_t>(end - line));
        out << "]\n";
      } else {
        out.write(line, end - line) << "]\n";
      }
      if (group != groups.end()) *end++ = ' ';
      end = std::copy(pending.name.begin(), pending.name.end(), end);
      *end++ = ':';
      end = std::copy(row.begin(), row.end(), end);

      Table tool;
      tool.Set(std::move(pending.name), std::move(pending.row));
      if (group == groups.end()) {
        groups.emplace(*visit.key, std::move(tool));
      } else {
        group->second = std::move(mergeKeys(tool, group->second));
      }
    }
    place += visit.printed_size;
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

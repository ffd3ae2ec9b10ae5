#include "readme/grouping.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "files/fd_output.h"
#include "row/read.h"

namespace readme {
namespace {

// The line of each visit in printed form. A group's printed form grows by
// one entry per visit, in memory of its own: each line is then the group's
// printed form so far and "]", made without walking the group again, and
// handed to the output by reference where it can be.
class GroupLines {
 public:
  explicit GroupLines(std::ostream& out)
      : out_(out), direct_(dynamic_cast<files::FdOutputBuffer*>(out.rdbuf())) {}

  // Starts the lines of a group whose whole printed form, without its "]",
  // takes `size` bytes.
  void BeginGroup(std::size_t size) {
    if (direct_ == nullptr || used_ + size > capacity_) {
      // Lines handed over by reference must be written before their memory
      // serves again.
      if (direct_ != nullptr) out_.flush();
      used_ = 0;
      if (size > capacity_) {
        capacity_ = std::max(size, kMemorySize);
        memory_.reset(new char[capacity_]);
      }
    }
    line_ = memory_.get() + used_;
    end_ = std::copy_n("map[", 4, line_);
    used_ += size;
    empty_ = true;
  }

  // Prints the group as it stands: "<nil>" while it has no entry.
  void PrintGroup() {
    std::streambuf& out = *out_.rdbuf();
    auto size = static_cast<std::size_t>(end_ - line_);
    if (empty_) {
      out.sputn("<nil>\n", 6);
      return;
    }
    if (direct_ != nullptr) {
      direct_->PutReferenced(line_, size);
    } else {
      out.sputn(line_, static_cast<std::streamsize>(size));
    }
    out.sputn("]\n", 2);
  }

  // Adds an entry to the group's printed form; its name must sort after
  // those before it.
  void Add(std::string_view name, std::string_view row) {
    if (!empty_) *end_++ = ' ';
    end_ = std::copy(name.begin(), name.end(), end_);
    *end_++ = ':';
    end_ = std::copy(row.begin(), row.end(), end_);
    empty_ = false;
  }

  // Writes out what was handed over by reference.
  void Finish() {
    if (direct_ != nullptr) out_.flush();
  }

 private:
  // Large enough for the lines of hundreds of groups between two flushes,
  // small beside the table itself.
  static constexpr std::size_t kMemorySize = 4 << 20;

  std::ostream& out_;
  files::FdOutputBuffer* direct_;
  std::unique_ptr<char[]> memory_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  char* line_ = nullptr;
  char* end_ = nullptr;
  bool empty_ = true;
};

}  // namespace

GroupOrder OrderGroups(const std::vector<catalog::EntryView>& entries) {
  std::unordered_map<std::string, std::uint32_t> group_of_key;
  std::vector<std::string> keys;
  std::vector<std::uint32_t> group_of(entries.size());
  std::string key;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    row::AssignGroupKey(entries[i].type, entries[i].method, &key);
    auto [it, added] =
        group_of_key.try_emplace(key, static_cast<std::uint32_t>(keys.size()));
    if (added) keys.push_back(key);
    group_of[i] = it->second;
  }

  // Number the groups in byte order of their keys (std::string compares as
  // unsigned bytes, a prefix first).
  std::vector<std::uint32_t> by_key(keys.size());
  std::iota(by_key.begin(), by_key.end(), 0);
  std::sort(
      by_key.begin(), by_key.end(),
      [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  std::vector<std::uint32_t> rank(keys.size());
  GroupOrder grouped;
  grouped.keys.reserve(keys.size());
  for (std::uint32_t r = 0; r < by_key.size(); ++r) {
    rank[by_key[r]] = r;
    grouped.keys.push_back(std::move(keys[by_key[r]]));
  }

  // Placing the entries in name order, group by group, keeps each group in
  // name order.
  grouped.begin.assign(keys.size() + 1, 0);
  for (std::uint32_t group : group_of) ++grouped.begin[rank[group] + 1];
  std::partial_sum(grouped.begin.begin(), grouped.begin.end(),
                   grouped.begin.begin());
  std::vector<std::size_t> next(grouped.begin.begin(), grouped.begin.end() - 1);
  grouped.members.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    grouped.members[next[rank[group_of[i]]]++] = static_cast<std::uint32_t>(i);
  }
  return grouped;
}

GroupTable GroupEntries(const std::vector<catalog::EntryView>& entries,
                        std::ostream& out) {
  GroupOrder grouped = OrderGroups(entries);
  GroupTable groups;
  groups.reserve(grouped.keys.size());
  GroupLines lines(out);
  for (std::size_t g = 0; g < grouped.keys.size(); ++g) {
    auto first =
        grouped.members.begin() + static_cast<std::ptrdiff_t>(grouped.begin[g]);
    auto last = grouped.members.begin() +
                static_cast<std::ptrdiff_t>(grouped.begin[g + 1]);
    std::size_t printed_size = 4;
    for (auto it = first; it != last; ++it) {
      printed_size += entries[*it].name.size() + 2 + entries[*it].data.size();
    }
    lines.BeginGroup(printed_size);

    Group& group = groups.emplace_back(Group{std::move(grouped.keys[g]), {}});
    group.entries.Reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) {
      const catalog::EntryView& entry = entries[*it];
      lines.PrintGroup();
      lines.Add(entry.name, entry.data);
      // The group's table is the left side, so that it grows in place: the
      // names are unique, so no key is on both sides, and which side is
      // which makes no difference to the result.
      Table tool;
      tool.Set(std::string(entry.name), MakeText(entry.data));
      MergeKeys(group.entries, tool);
    }
  }
  lines.Finish();
  return groups;
}

void PrintGroupTable(const GroupTable& groups, std::ostream& out) {
  out << "map[";
  bool first = true;
  for (const Group& group : groups) {
    if (!first) out << ' ';
    first = false;
    out << group.key << ':';
    PrintTable(group.entries, out);
  }
  out << ']';
}

}  // namespace readme

#include "tabulate/entry_table.h"

#include <algorithm>
#include <iterator>

namespace tabulate {
namespace {

bool KeyLess(const TableEntry& entry, std::string_view key) {
  return entry.first < key;
}

Table* AsTable(const ValuePtr& value) {
  return value ? std::get_if<Table>(&value->content) : nullptr;
}

}  // namespace

Table::Table(std::initializer_list<TableEntry> entries) {
  for (const TableEntry& entry : entries) Set(entry.first, entry.second);
}

void Table::Set(std::string key, ValuePtr value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(),
                             std::string_view(key), KeyLess);
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    entries_.emplace(it, std::move(key), std::move(value));
  }
}

const ValuePtr* Table::Find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
  if (it == entries_.end() || it->first != key) return nullptr;
  return &it->second;
}

ValuePtr MakeText(std::string text) {
  return std::make_shared<Value>(Value{std::move(text)});
}

ValuePtr MakeTable(Table table) {
  return std::make_shared<Value>(Value{std::move(table)});
}

Table& mergeKeys(Table& left, const Table& right) {
  // A table merged with itself (possible once nested tables are shared)
  // gains nothing.
  if (right.empty() || &left == &right) return left;
  // Both tables are sorted, so one pass over the two builds the result.
  std::vector<TableEntry> merged;
  merged.reserve(left.entries_.size() + right.entries_.size());
  auto l = left.entries_.begin();
  auto r = right.entries_.begin();
  while (l != left.entries_.end() && r != right.entries_.end()) {
    int order = l->first.compare(r->first);
    if (order < 0) {
      merged.push_back(std::move(*l++));
    } else if (order > 0) {
      merged.push_back(*r++);
    } else {
      Table* left_table = AsTable(l->second);
      Table* right_table = AsTable(r->second);
      if (left_table != nullptr && right_table != nullptr) {
        mergeKeys(*left_table, *right_table);
      }
      merged.push_back(std::move(*l++));
      ++r;
    }
  }
  merged.insert(merged.end(), std::make_move_iterator(l),
                std::make_move_iterator(left.entries_.end()));
  merged.insert(merged.end(), r, right.entries_.end());
  left.entries_ = std::move(merged);
  return left;
}

namespace {

// Straight to the stream buffer: the printed groups of a large catalogue
// are hundreds of megabytes in small pieces, and each stream-level call
// would cost a sentry.
struct CopyingSink {
  void Put(std::string_view bytes) {
    buffer->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void PutChar(char c) { buffer->sputc(c); }
  void PutText(const std::string& text) { Put(text); }
  std::streambuf* buffer;
};

// Hands the texts over by reference: the rows are most of those hundreds of
// megabytes, and copying them into the block was much of a run's time.
struct ReferencingSink {
  void Put(std::string_view bytes) {
    buffer->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void PutChar(char c) { buffer->sputc(c); }
  void PutText(const std::string& text) {
    buffer->PutReferenced(text.data(), text.size());
  }
  FdOutputBuffer* buffer;
};

template <typename Sink>
void PrintTableTo(const Table& table, Sink& sink) {
  sink.Put("map[");
  bool first = true;
  for (const auto& [key, value] : table) {
    if (!first) sink.PutChar(' ');
    first = false;
    sink.Put(key);
    sink.PutChar(':');
    if (!value) {
      sink.Put("<nil>");
    } else if (const auto* text = std::get_if<std::string>(&value->content)) {
      sink.PutText(*text);
    } else {
      PrintTableTo(std::get<Table>(value->content), sink);
    }
  }
  sink.PutChar(']');
}

}  // namespace

void PrintTable(const Table& table, std::ostream& out) {
  if (std::ostream::sentry ok(out); ok) {
    CopyingSink sink{out.rdbuf()};
    PrintTableTo(table, sink);
  }
}

void PrintTable(const Table& table, FdOutputBuffer& out) {
  ReferencingSink sink{&out};
  PrintTableTo(table, sink);
}

}  // namespace tabulate

#include "readme/readme.h"

#include "row/header.h"

namespace readme {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

const std::string_view* RowText(const ValuePtr& value) {
  return value ? std::get_if<std::string_view>(&value->content) : nullptr;
}

}  // namespace

Document::Document(const GroupTable& groups) {
  std::size_t rows = 0;
  for (const Group& group : groups) rows += group.entries.size();
  pieces_.reserve(2 * rows + 3);
  pieces_.push_back({});  // the head template
  pieces_.push_back(row::TableHeader(row::LineEnd::kCrLf));
  // Groups and entry tables are kept in byte order.
  for (const Group& group : groups) {
    for (const auto& [name, value] : group.entries) {
      if (const std::string_view* row = RowText(value)) pieces_.push_back(*row);
      pieces_.push_back(kLineEnd);
    }
  }
  pieces_.push_back({});  // the foot template
}

Document::Document(const std::vector<catalog::EntryView>& entries) {
  GroupOrder order = OrderGroups(entries);
  pieces_.reserve(2 * entries.size() + 3);
  pieces_.push_back({});  // the head template
  pieces_.push_back(row::TableHeader(row::LineEnd::kCrLf));
  for (std::uint32_t member : order.members) {
    pieces_.push_back(entries[member].data);
    pieces_.push_back(kLineEnd);
  }
  pieces_.push_back({});  // the foot template
}

std::span<const std::string_view> Document::table() const {
  return std::span(pieces_).subspan(1, pieces_.size() - 2);
}

std::span<const std::string_view> Document::Join(std::string_view head,
                                                 std::string_view foot) {
  pieces_.front() = head;
  pieces_.back() = foot;
  return pieces_;
}

}  // namespace readme

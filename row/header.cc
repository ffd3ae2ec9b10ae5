#include "row/header.h"

#include <string>

#include "base/str_cat.h"

namespace row {
namespace {

constexpr std::string_view kNames =
    "| Type | Name | Description | Popularity | Language |";
constexpr std::string_view kAlignments =
    "| ---------- | :---------- | :----------: | :----------: | :----------: "
    "|";

}  // namespace

std::string_view TableHeader(LineEnd end) {
  static const std::string kNewlineHeader =
      base::StrCat({kNames, "\n", kAlignments, "\n"});
  static const std::string kCrLfHeader =
      base::StrCat({kNames, "\r\n", kAlignments, " \r\n"});
  return end == LineEnd::kNewline ? kNewlineHeader : kCrLfHeader;
}

}  // namespace row

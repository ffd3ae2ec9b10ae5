#include "row/repository.h"

#include "base/ascii.h"
#include "base/str_cat.h"

namespace row {

std::optional<RepositoryPath> RepositoryOfPath(std::string_view path) {
  size_t first = path.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = path.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  size_t third = path.find('/', second + 1);
  std::string_view owner = path.substr(first + 1, second - first - 1);
  std::string_view name = path.substr(
      second + 1, third == std::string_view::npos ? std::string_view::npos
                                                  : third - second - 1);
  if (owner.empty() || name.empty()) return std::nullopt;
  return RepositoryPath{std::string(owner), std::string(name)};
}

std::string RepositoryKey(const RepositoryPath& repository) {
  return base::ToLowerAscii(
      base::StrCat({repository.owner, "/", repository.name}));
}

}  // namespace row

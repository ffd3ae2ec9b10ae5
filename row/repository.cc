#include "row/repository.h"

#include "base/ascii.h"
#include "base/str_cat.h"

namespace row {

std::optional<RepositoryPath> RepositoryOfPath(std::string_view path) {
  std::optional<RepositoryView> repository = RepositoryViewOfPath(path);
  if (!repository) return std::nullopt;
  return RepositoryPath{std::string(repository->owner),
                        std::string(repository->name)};
}

std::optional<RepositoryView> RepositoryViewOfPath(std::string_view path) {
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
  return RepositoryView{owner, name};
}

std::string RepositoryKey(std::string_view owner, std::string_view name) {
  return base::ToLowerAscii(base::StrCat({owner, "/", name}));
}

std::string RepositoryKey(const RepositoryPath& repository) {
  return RepositoryKey(repository.owner, repository.name);
}

std::string RepositoryKey(const RepositoryView& repository) {
  return RepositoryKey(repository.owner, repository.name);
}

}  // namespace row

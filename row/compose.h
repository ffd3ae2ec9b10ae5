#ifndef ROW_COMPOSE_H_
#define ROW_COMPOSE_H_

#include <string>
#include <string_view>

namespace row {

// What an entry's table row is made of. Nothing is escaped or checked: any
// byte of any field goes into the row unchanged.
struct RowFields {
  std::string type;
  std::string method;
  std::string name;
  // The link target: the -url value with its user info already removed
  // (web::ParsedUrl::link), so that no credential reaches the catalogue.
  std::string link;
  std::string description;
};

// The description of an entry whose page has no title: what enlist stores
// when it finds none, and what vet warns of.
inline constexpr char kPlaceholderDescription[] = "asdf";

// The paths of the repository badges on the badge service, each followed
// by the repository page's path.
inline constexpr char kStarsBadgePath[] = "/github/stars";
inline constexpr char kLanguageBadgePath[] = "/github/languages/top";

// The row of a repository page: link, description and the star and language
// badges of `path` (the parsed URL's decoded path, used whole) served from
// `badge_base` (scheme and host, no trailing "/"). Ends with " |".
std::string RepositoryRow(const RowFields& fields, std::string_view path,
                          std::string_view badge_base);

// The row of any other URL: link, description and two static grey badges
// that read "it's not github" (each blank of the message written "%20" in
// the image URL). Ends with the second badge's ")".
std::string ManualRow(const RowFields& fields, std::string_view badge_base);

}  // namespace row

#endif  // ROW_COMPOSE_H_

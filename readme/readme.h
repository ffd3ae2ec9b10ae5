#ifndef README_README_H_
#define README_README_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "readme/grouping.h"

namespace readme {

// The document of a run, README.md's text, as pieces that follow each other
// with nothing between them: the head template, the table header
// (row::TableHeader with CR LF), for each group in the order of the group table
// and within it for each entry in the order of its entry table the entry's row
// and CR LF, then the foot template. A value that is not a text (the grouping
// makes none) gives a line of CR LF alone. The pieces refer to the rows of the
// groups and to the templates, which must outlive the Document: the table, the
// bulk of a run's output, is never copied whole.
class Document {
 public:
  // The document of `groups` between empty templates.
  explicit Document(const GroupTable& groups);
  // The document of the groups that GroupEntries makes of `entries`, made
  // from their order alone (OrderGroups): the same pieces, without the
  // tables. The pieces refer to the rows of `entries`.
  explicit Document(const std::vector<catalog::EntryView>& entries);

  // The table text: the header and the rows.
  std::span<const std::string_view> table() const;

  // Sets the templates around the table and returns the whole document.
  std::span<const std::string_view> Join(std::string_view head,
                                         std::string_view foot);

 private:
  std::vector<std::string_view> pieces_;
};

}  // namespace readme

#endif  // README_README_H_

#ifndef VET_RULES_ENTRY_RULES_H_
#define VET_RULES_ENTRY_RULES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "list/list.h"
#include "row/compose.h"
#include "row/read.h"
#include "vet/rules/problem.h"

namespace vet {

// The rules that look at one entry at a time, over `catalogue` entry by
// entry, so that each entry's row is read while it is at hand. Each adds one
// problem per fault to `problems`, placed at the entry's name; the rules
// after `shape` look only at entries of the right shape. The problems of one
// entry stand in the order of the rules below (the type list's first), and
// give the same once sorted (SortProblems). Calls each(index, entry) after
// the rules of each entry.
//
// "shape": an entry that is not an object whose Type, Data and Method are
// strings.
//
// "type": an empty Type, or, when `type_list` was read, one that is not a
// name of it (read as ReadTypeList reads it). A type list that cannot be
// read is reported once, as a problem of type.lst.
//
// "empty": an empty entry name (any entry) or method.
//
// "row": a row that does not begin with its entry's group, or whose first
// link names another name than the entry's, or has no link; or, for a row
// that reads right, whose name's cell GitHub shows otherwise (RenderRow):
// without a link, or with one whose text is not the entry's name or whose
// target is not the row's link. "cells": a row that holds a line end, or
// that does not make five cells of a table as GitHub splits it.
// "description", a warning: a row whose description (row::DescriptionCell)
// is exactly row::kPlaceholderDescription.
//
// "link": a row whose link (found as the row rule looks for it) is not an
// absolute http or https URL with a host (web::IsRequestTarget): empty,
// without a scheme, relative, or of another scheme. GitHub takes such a
// target for a path of the list, a page that does not exist. "not an
// absolute http or https URL: <link>", or "...: the link is empty", the
// link with its credentials hidden and carried as the problem's url. The
// link check (-links) does not request these links.
//
// "row": a row whose link is a page of the code host that names no
// repository (list::Entry::code_host_page_without_repository, worked out
// by the code-host test row::IsOnHost), such as an organisation's page, while
// the row shows the repository badges (row::HasRepositoryBadges), which would
// be broken images: such a link takes the manual layout. A page that names a
// repository may have either layout. `code_host`, which the message names, is
// the host the entries were loaded for.
void CheckEntries(const list::LoadedEntries& catalogue,
                  const list::ListFile& type_list, std::string_view code_host,
                  std::vector<Problem>* problems,
                  const std::function<void(size_t, const list::Entry&)>& each);

// The first link of the row of `entry` (shaped), looked for after its group
// when the row begins with it (row::EntryLink), as list::LoadEntries found it.
row::RowLink LinkOfEntry(const list::Entry& entry);

}  // namespace vet

#endif  // VET_RULES_ENTRY_RULES_H_

#pragma once
// Readers of name lists shared by the group's and the template's
// configurations.

#include <set>
#include <string>
#include <vector>

#include "common/json_node.h"

namespace tolvex_internal::internal {

// Alternatives of names: each array element is one set of its strings; the
// string elements together make one more set, appended last when not empty;
// elements of other types are skipped.
std::vector<std::set<std::string>> ReadNameSets(const qz::yajl::Node& node);

// Adds a name (a string) or the names of an array of strings to `names`;
// false, and nothing added, for a node of another type.
bool AddNames(const qz::yajl::Node& node, std::set<std::string>& names);

}  // namespace tolvex_internal::internal

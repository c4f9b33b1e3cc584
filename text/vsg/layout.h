#pragma once
// The "layout" setting of the segmentators: the zone's lines from top to
// bottom, each holding its objects (fields) from left to right.
//
//   "layout": [{"name": "l1", "is_optional": false, "type": "line", "proc": "std",
//               "objects": [{"name": "surname", "is_optional": false, "type": "field"}]}]

#include <set>
#include <string>
#include <vector>

#include "common/json_node.h"

namespace vsg {

struct LayoutObject {
  std::string type = "field";
  std::string name;
  bool is_optional = false;
};

struct LayoutLine {
  std::string name;
  bool is_optional = false;
  std::string type = "line";
  std::string proc = "std";
  std::vector<LayoutObject> objects;
};

// The lines of settings' "layout" (required: a missing one is the node's
// error). Keys of the wrong JSON type are the node's errors; absent keys keep
// the defaults above.
std::vector<LayoutLine> ReadLayout(const qz::yajl::Node& settings);

// The names of every object of every line.
std::set<std::string> LayoutFieldNames(const std::vector<LayoutLine>& layout);

}  // namespace vsg

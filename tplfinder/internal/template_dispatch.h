#pragma once
// Which templates a composite hands to a child: those its dispatch set covers
// and its exclusion set does not hold. A dispatch set of exactly the one name
// "*" covers every name; "*" beside other names is an ordinary name; an empty
// set covers nothing.

#include <set>
#include <string>
#include <vector>

#include "common/json_node.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder::internal {

struct TemplateFilter {
  bool Selects(const std::string& name) const;

  std::set<std::string> dispatch;
  std::set<std::string> exclude;
};

// A string gives its one name; anything else has every element read as a
// string (the node's errors for what is not a list of strings).
std::set<std::string> ReadNameSet(const qz::yajl::Node& node);

// The selected templates, in their given order.
TemplateConfigurations SelectTemplates(const TemplateConfigurations& templates, const TemplateFilter& filter);
std::vector<std::string> SelectNames(const std::vector<std::string>& names, const TemplateFilter& filter);

}  // namespace qz::tplfinder::internal

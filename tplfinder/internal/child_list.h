#pragma once
// The list of children that the multi-choice, multi-sequence and
// multi-combination engines read from their "finders" array, and what they
// do alike with it: one child index per child, one child session per child.

#include <memory>
#include <string>
#include <vector>

#include "common/json_node.h"
#include "tplfinder/internal/template_dispatch.h"
#include "tplfinder/internal/typed_index.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder::internal {

struct ChildEntry {
  std::unique_ptr<TplFinderEngineInteface> finder;
  TemplateFilter filter;
  bool forensics_only = false;
};

struct ChildListRules {
  // "finders" of one element: std::runtime_error "Unsupported count of
  // tplfinders".
  bool refuse_single = false;
  // Each element's "exclude" (array of strings) and "forensics_only" (a
  // boolean; any other value counts as false).
  bool read_exclude_and_forensics = false;
};

// Reads settings["finders"]: each element's "config" (a path or an inline
// finder, created with wrapped errors) and "dispatch" (a name or a list of
// names). std::runtime_error "Node must contain an array of tplfinders",
// "Node must contain at least one tplfinder", "Unexpected element type in
// 'finders' node"; the node's errors for the rest.
std::vector<ChildEntry> ReadChildList(const qz::yajl::Node& settings, const qz::arch::FilePath& base,
                                      const ChildListRules& rules);

// The children's indexes, held by the composite's index.
class ChildIndices : public TemplateIndex {
 public:
  std::vector<std::shared_ptr<const TemplateIndex>> indices_;
};

// Each child's index of the templates its filter selects (null where the
// child builds none).
void BuildChildIndices(const std::vector<ChildEntry>& children, const TemplateConfigurations& templates,
                       ChildIndices& index);

// One session per child, with the options unchanged and the child's index.
// A number of indexes other than that of the children: std::runtime_error
// "<session>: number of finders does not correspond to the number of
// template indices".
std::vector<std::unique_ptr<TplFinderSession>> SpawnChildSessions(const std::vector<ChildEntry>& children,
                                                                  const ChildIndices& index,
                                                                  const TplFinderSessionOptions& options,
                                                                  const std::string& session);

// A composite's index of class Index (a ChildIndices) over its children.
template <typename Index>
std::unique_ptr<TemplateIndex> CreateChildIndex(const std::vector<ChildEntry>& children,
                                                const TemplateConfigurations& templates) {
  auto index = std::make_unique<Index>();
  BuildChildIndices(children, templates, *index);
  return index;
}

// The child sessions over an index that must be an Index (RequireIndex).
template <typename Index>
std::vector<std::unique_ptr<TplFinderSession>> SpawnChildSessionsOver(const std::vector<ChildEntry>& children,
                                                                      const std::shared_ptr<const TemplateIndex>& index,
                                                                      const TplFinderSessionOptions& options,
                                                                      const char* session) {
  return SpawnChildSessions(children, *RequireIndex<Index>(index, session), options, session);
}

}  // namespace qz::tplfinder::internal

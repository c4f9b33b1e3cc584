#include "tplfinder/internal/child_list.h"

#include <stdexcept>

#include "tplfinder/internal/child_finder.h"

namespace qz::tplfinder::internal {

std::vector<ChildEntry> ReadChildList(const qz::yajl::Node& settings, const qz::arch::FilePath& base,
                                      const ChildListRules& rules) {
  const qz::yajl::Node finders = settings.MaybeChild("finders");
  if (!finders.IsArray()) throw std::runtime_error("Node must contain an array of tplfinders");
  if (finders.Length() == 0) throw std::runtime_error("Node must contain at least one tplfinder");
  if (rules.refuse_single && finders.Length() == 1) throw std::runtime_error("Unsupported count of tplfinders");

  std::vector<ChildEntry> children;
  for (std::size_t i = 0; i < finders.Length(); ++i) {
    const qz::yajl::Node element = finders.At(i);
    ChildEntry child;
    child.finder = CreateChildFinder(element.MaybeChild("config"), base, ChildErrors::kWrapped);
    if (!child.finder) throw std::runtime_error("Unexpected element type in 'finders' node");
    child.filter.dispatch = ReadNameSet(element.Child("dispatch"));
    if (rules.read_exclude_and_forensics) {
      if (element.HasChild("exclude")) {
        const qz::yajl::Node exclude = element.Child("exclude");
        if (!exclude.IsArray()) exclude.ThrowError("non-array nodes cannot fill vectors");
        child.filter.exclude = ReadNameSet(exclude);
      }
      const qz::yajl::Node forensics = element.MaybeChild("forensics_only");
      child.forensics_only = forensics.IsBool() && forensics.AsBool();
    }
    children.push_back(std::move(child));
  }
  return children;
}

void BuildChildIndices(const std::vector<ChildEntry>& children, const TemplateConfigurations& templates,
                       ChildIndices& index) {
  for (const ChildEntry& child : children) {
    index.indices_.push_back(BuildTemplateIndex(*child.finder, SelectTemplates(templates, child.filter)));
  }
}

std::vector<std::unique_ptr<TplFinderSession>> SpawnChildSessions(const std::vector<ChildEntry>& children,
                                                                  const ChildIndices& index,
                                                                  const TplFinderSessionOptions& options,
                                                                  const std::string& session) {
  if (children.size() != index.indices_.size()) {
    throw std::runtime_error(session + ": number of finders does not correspond to the number of template indices");
  }
  std::vector<std::unique_ptr<TplFinderSession>> sessions;
  for (std::size_t i = 0; i < children.size(); ++i) {
    sessions.push_back(children[i].finder->SpawnSession(options, index.indices_[i]));
  }
  return sessions;
}

}  // namespace qz::tplfinder::internal

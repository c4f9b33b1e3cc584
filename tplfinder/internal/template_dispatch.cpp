#include "tplfinder/internal/template_dispatch.h"

#include "tplfinder/template_configuration.h"

namespace qz::tplfinder::internal {

bool TemplateFilter::Selects(const std::string& name) const {
  if (exclude.count(name) != 0) return false;
  const bool everything = dispatch.size() == 1 && *dispatch.begin() == "*";
  return everything || dispatch.count(name) != 0;
}

std::set<std::string> ReadNameSet(const qz::yajl::Node& node) {
  std::set<std::string> names;
  if (node.IsString()) {
    names.insert(node.AsString());
    return names;
  }
  for (std::size_t i = 0; i < node.Length(); ++i) names.insert(node.At(i).AsString());
  return names;
}

TemplateConfigurations SelectTemplates(const TemplateConfigurations& templates, const TemplateFilter& filter) {
  TemplateConfigurations selected;
  for (const auto& configuration : templates) {
    if (configuration && filter.Selects(configuration->GetName())) selected.push_back(configuration);
  }
  return selected;
}

std::vector<std::string> SelectNames(const std::vector<std::string>& names, const TemplateFilter& filter) {
  std::vector<std::string> selected;
  for (const std::string& name : names) {
    if (filter.Selects(name)) selected.push_back(name);
  }
  return selected;
}

}  // namespace qz::tplfinder::internal

#include "recognizer/postprocessing/internal/name_sets.h"

namespace tolvex_internal::internal {

std::vector<std::set<std::string>> ReadNameSets(const qz::yajl::Node& node) {
  std::vector<std::set<std::string>> sets;
  std::set<std::string> singles;
  const std::size_t length = node.Length();
  for (std::size_t i = 0; i < length; ++i) {
    const qz::yajl::Node element = node.At(i);
    if (element.IsArray()) {
      std::set<std::string> set;
      AddNames(element, set);
      sets.push_back(std::move(set));
    } else if (element.IsString()) {
      singles.insert(element.AsString());
    }
  }
  if (!singles.empty()) sets.push_back(std::move(singles));
  return sets;
}

bool AddNames(const qz::yajl::Node& node, std::set<std::string>& names) {
  if (node.IsString()) {
    names.insert(node.AsString());
    return true;
  }
  if (!node.IsArray()) return false;
  std::set<std::string> read;
  const std::size_t length = node.Length();
  for (std::size_t i = 0; i < length; ++i) read.insert(node.At(i).AsString());
  names.insert(read.begin(), read.end());
  return true;
}

}  // namespace tolvex_internal::internal

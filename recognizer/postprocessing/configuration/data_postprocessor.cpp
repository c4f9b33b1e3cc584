#include "recognizer/postprocessing/data_postprocessor.h"

#include <stdexcept>
#include <vector>

namespace tolvex_internal {

void ReadFieldSetMap(const qz::yajl::Node& node, const std::string& key,
                     std::map<std::string, std::set<std::string>>& map, const std::string& default_key) {
  if (!node.HasChild(key)) return;
  const qz::yajl::Node member = node.Child(key);
  std::vector<std::string> names;
  if (member.IsArray()) {
    member.ToVector(names);
    map[default_key].insert(names.begin(), names.end());
    return;
  }
  std::vector<std::string> types;
  member.GetKeys(types);
  for (const std::string& type : types) {
    member.Child(type).ToVector(names);
    map[type].insert(names.begin(), names.end());
  }
}

DataPostprocessor::DataPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath&, const std::string& name)
    : name_(name) {
  // Required, though an object without members declares no document type.
  static_cast<void>(node.Child("output_fields"));
  ReadFieldSetMap(node, "output_fields", output_fields_, name);
}

DataPostprocessor::~DataPostprocessor() = default;

std::set<std::string> DataPostprocessor::GetDocumentTypes() const {
  std::set<std::string> types;
  for (const auto& entry : output_fields_) types.insert(entry.first);
  return types;
}

const std::set<std::string>& DataPostprocessor::GetSupportedOutputFields(const std::string& document_type) const {
  const auto found = output_fields_.find(document_type);
  if (found == output_fields_.end()) {
    throw std::invalid_argument("DataPostprocessor::GetSupportedOutputFields: no such document type: \"" +
                                document_type + "\"");
  }
  return found->second;
}

}  // namespace tolvex_internal

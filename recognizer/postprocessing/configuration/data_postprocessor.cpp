#include "recognizer/postprocessing/data_postprocessor.h"

#include <stdexcept>
#include <vector>

#include "recognizer/postprocessing/internal/name_sets.h"

namespace tolvex_internal {
namespace {

template <typename T>
std::unique_ptr<PostprocessorSlotList<T>> ReadOptionalList(const qz::yajl::Node& node, const std::string& key,
                                                           const qz::arch::FilePath& base) {
  auto list = std::make_unique<PostprocessorSlotList<T>>();
  if (node.HasChild(key)) ReadPostprocessorSlots(*list, base, node.Child(key), "");
  return list;
}

}  // namespace

DataPostprocessor::DataPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath& base,
                                     const std::string& group_name)
    : name(group_name) {
  if (node.HasChild("documentation")) {
    const qz::yajl::Node documentation = node.Child("documentation");
    if (documentation.HasChild("legal_status")) legal_status = documentation.Child("legal_status").AsString();
    if (documentation.HasChild("validity")) validity = documentation.Child("validity").AsString();
  }

  const qz::yajl::Node postprocessor_list = node.Child("postprocessors");
  postprocessors = std::make_unique<PostprocessorSlotList<qz::ocr::Postprocessor>>();
  ReadPostprocessorSlots(*postprocessors, base, postprocessor_list, "");

  SetComponentPaths(node.Child("rejectors"), base, rejectors, &rejector_paths);

  forensic_postprocessors = ReadOptionalList<qz::ocr::Postprocessor>(node, "forensic_postprocessors", base);
  forensic_image_postprocessors =
      ReadOptionalList<qz::ocr::ImagePostprocessor>(node, "forensic_image_postprocessors", base);
  image_postprocessors = ReadOptionalList<qz::ocr::ImagePostprocessor>(node, "image_postprocessors", base);

  const qz::yajl::Node outputs = node.Child("output_fields");
  std::vector<std::string> names;
  if (outputs.IsArray()) {
    forensic_fields[name].clear();
    outputs.ToVector(names);
    output_fields[name].insert(names.begin(), names.end());
  } else {
    std::vector<std::string> types;
    outputs.GetKeys(types);
    for (const std::string& type : types) {
      std::set<std::string>& set = output_fields[type];
      set.clear();
      forensic_fields[type].clear();
      outputs.Child(type).ToVector(names);
      set.insert(names.begin(), names.end());
    }
  }

  if (node.HasChild("expected_templates")) {
    expected_templates = internal::ReadNameSets(node.Child("expected_templates"));
  }

  std::set<std::string> forensic_templates;
  bool given = false;
  if (node.HasChild("forensic_expected_templates")) {
    given = true;
    if (!internal::AddNames(node.Child("forensic_expected_templates"), forensic_templates)) {
      throw std::invalid_argument("Invalid expected templates node in external forensic config!");
    }
  }

  const ExternalForensicConfig external(node, base, "external_forensic");
  ReadFieldSetMap(node, "forensic_fields", forensic_fields, name);
  if (!external.missing) {
    external.ReadForensicExpectedTemplates(forensic_templates, given);
    for (const qz::arch::FilePath& file : external.files) {
      const qz::yajl::Document document = qz::yajl::LoadDocument(file);
      ReadFieldSetMap(qz::yajl::Node(document), "forensic_fields", forensic_fields, name);
    }
    for (const qz::arch::FilePath& file : external.files) {
      const qz::yajl::Document document = qz::yajl::LoadDocument(file);
      ReadFieldSetMap(qz::yajl::Node(document), "output_fields", output_fields, name);
    }
    external.ReadForensicPostprocessors(forensic_postprocessors->slots);
    external.ReadForensicImagePostprocessors(forensic_image_postprocessors->slots);
    external.ReadRejectors(rejectors, rejector_paths);
  }

  if (!given) {
    forensic_expected_templates = expected_templates;
  } else if (!forensic_templates.empty()) {
    forensic_expected_templates.push_back(std::move(forensic_templates));
  }
}

DataPostprocessor::~DataPostprocessor() = default;

std::set<std::string> DataPostprocessor::GetDocumentTypes() const {
  std::set<std::string> types;
  for (const auto& entry : output_fields) types.insert(entry.first);
  return types;
}

const std::set<std::string>& DataPostprocessor::GetSupportedOutputFields(const std::string& document_type) const {
  const auto found = output_fields.find(document_type);
  if (found == output_fields.end()) {
    throw std::invalid_argument("DataPostprocessor::GetSupportedOutputFields: no such document type: \"" +
                                document_type + "\"");
  }
  return found->second;
}

const std::set<std::string>& DataPostprocessor::GetSupportedForensicFields(const std::string& document_type) const {
  const auto found = forensic_fields.find(document_type);
  if (found == forensic_fields.end()) {
    throw std::invalid_argument("DataPostprocessor::GetSupportedForensicFields: no such document type: \"" +
                                document_type + "\"");
  }
  return found->second;
}

namespace {

bool ContainsAny(const std::vector<std::string>& names, const std::set<std::string>& set) {
  for (const std::string& name : names) {
    if (set.count(name) != 0) return true;
  }
  return false;
}

template <typename T>
void CloseOverList(const PostprocessorSlotList<T>& list, bool internal_outputs, std::set<std::string>& required) {
  for (auto slot = list.slots.rbegin(); slot != list.slots.rend(); ++slot) {
    bool needed = ContainsAny((*slot)->output_fields, required);
    if (!needed && internal_outputs) {
      for (const std::string& output : (*slot)->output_fields) {
        if (output.find("__") != std::string::npos) needed = true;
      }
    }
    if (needed) required.insert((*slot)->input_fields.begin(), (*slot)->input_fields.end());
  }
}

}  // namespace

std::set<std::string> CollectRequiredFields(const DataPostprocessor& postprocessor,
                                            const std::set<std::string>& disabled_fields,
                                            const std::set<std::string>& output_fields,
                                            const std::set<std::string>& disabled_forensic_fields,
                                            const std::set<std::string>& forensic_fields) {
  std::set<std::string> required = output_fields;
  required.insert(forensic_fields.begin(), forensic_fields.end());
  for (const std::string& name : disabled_fields) required.erase(name);
  for (const std::string& name : disabled_forensic_fields) required.erase(name);
  CloseOverList(*postprocessor.forensic_postprocessors, false, required);
  CloseOverList(*postprocessor.forensic_image_postprocessors, false, required);
  CloseOverList(*postprocessor.image_postprocessors, false, required);
  CloseOverList(*postprocessor.postprocessors, true, required);
  return required;
}

}  // namespace tolvex_internal

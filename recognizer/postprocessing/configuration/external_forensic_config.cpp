#include "recognizer/postprocessing/external_forensic_config.h"

#include <stdexcept>

#include "common/json_document.h"
#include "recognizer/postprocessing/internal/name_sets.h"

namespace tolvex_internal {

ExternalForensicConfig::ExternalForensicConfig(const qz::yajl::Node& node, const qz::arch::FilePath& base,
                                               const std::string& key) {
  missing = !node.HasChild(key);
  if (missing) return;
  const qz::yajl::Node value = node.Child(key);
  if (value.IsString()) {
    files.push_back(base / value.AsString());
    return;
  }
  std::vector<std::string> names;
  value.ToVector(names);
  for (const std::string& name : names) files.push_back(base / name);
}

void ExternalForensicConfig::ReadFormatters(PostprocessorSlotList<qz::ocr::Postprocessor>& list) const {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node root(document);
    if (!root.HasChild("formatters")) continue;
    const qz::yajl::Node formatters = root.Child("formatters");
    const qz::arch::FilePath directory = file.GetDirectory();
    const std::size_t length = formatters.Length();
    for (std::size_t i = 0; i < length; ++i) {
      list.slots.push_back(
          std::make_unique<CommonPostprocessorSlot<qz::ocr::Postprocessor>>(formatters.At(i), directory));
    }
  }
}

void ExternalForensicConfig::ReadIntegrators(FieldIntegratorHolders& holders) const {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    SetComponentPaths(qz::yajl::Node(document).Child("integrators"), file.GetDirectory(), holders);
  }
}

void ExternalForensicConfig::ReadImageIntegrators(ImageIntegratorHolders& holders) const {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    SetComponentPaths(qz::yajl::Node(document).Child("image_integrators"), file.GetDirectory(), holders);
  }
}

void ExternalForensicConfig::ReadFields(std::set<std::string>& fields) const {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    std::vector<std::string> keys;
    qz::yajl::Node(document).Child("fields").GetKeys(keys);
    fields.insert(keys.begin(), keys.end());
  }
}

namespace {

template <typename T>
void ReadForensicSlots(const std::vector<qz::arch::FilePath>& files, const std::string& key,
                       PostprocessorSlots<T>& slots) {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node root(document);
    if (!root.HasChild(key)) continue;
    const qz::yajl::Node list = root.Child(key);
    const qz::arch::FilePath directory = file.GetDirectory();
    const std::size_t length = list.Length();
    for (std::size_t i = 0; i < length; ++i) AppendSlotsOfElement(slots, list.At(i), directory);
  }
}

}  // namespace

void ExternalForensicConfig::ReadForensicPostprocessors(PostprocessorSlots<qz::ocr::Postprocessor>& slots) const {
  ReadForensicSlots(files, "forensic_postprocessors", slots);
}

void ExternalForensicConfig::ReadForensicImagePostprocessors(
    PostprocessorSlots<qz::ocr::ImagePostprocessor>& slots) const {
  ReadForensicSlots(files, "forensic_image_postprocessors", slots);
}

void ExternalForensicConfig::ReadForensicExpectedTemplates(std::set<std::string>& templates, bool& found) const {
  std::set<std::string> gathered;
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node root(document);
    if (!root.HasChild("forensic_expected_templates")) continue;
    found = true;
    if (!internal::AddNames(root.Child("forensic_expected_templates"), gathered)) {
      throw std::invalid_argument(
          "Invalid forensic expected templates              node in external forensic config!");
    }
  }
  templates.insert(gathered.begin(), gathered.end());
}

void ExternalForensicConfig::ReadRejectors(RejectorHolders& rejectors,
                                           std::map<std::string, std::string>& paths) const {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node root(document);
    if (!root.HasChild("rejectors")) continue;
    SetComponentPaths(root.Child("rejectors"), file.GetDirectory(), rejectors, &paths);
  }
}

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
    std::set<std::string>& set = map[type];
    set.clear();
    member.Child(type).ToVector(names);
    set.insert(names.begin(), names.end());
  }
}

}  // namespace tolvex_internal

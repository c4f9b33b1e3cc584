#include "recognizer/documents/objects/document_template.h"

#include <stdexcept>

#include "common/json_document.h"
#include "recognizer/documents/objects/optional_file_paths.h"

namespace tolvex_internal {

namespace {

template <typename Map>
std::vector<std::string> KeysOf(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// The items of one section (template or external file), each built against
// `directory` and stored under its name, replacing what was there.
void AddZones(const qz::yajl::Node& section, const qz::arch::FilePath& directory, DocumentZones& zones,
              const std::string& document_name, const std::string& template_key) {
  std::vector<std::string> keys;
  section.GetKeys(keys);
  for (const std::string& key : keys) {
    const std::string name = template_key + ":" + key;
    zones[name] = std::make_unique<qz::zpw::DocumentZoneConfiguration>(
        section.Child(key), directory, qz::zpw::DocumentZoneInfo{document_name, template_key, name});
  }
}

void AddFields(const qz::yajl::Node& section, const qz::arch::FilePath& directory, DocumentFields& fields,
               const std::string& document_name, const std::string& template_key) {
  std::vector<std::string> keys;
  section.GetKeys(keys);
  for (const std::string& key : keys) {
    auto field = std::make_unique<qz::fpw::DocumentField>();
    field->Configure(section.Child(key), directory, qz::fpw::DocumentFieldInfo{document_name, template_key, key});
    fields[key] = std::move(field);
  }
}

void AddFieldGroups(const qz::yajl::Node& section, const qz::arch::FilePath& directory, DocumentFieldGroups& groups,
                    const std::string& document_name, const std::string& template_key) {
  std::vector<std::string> keys;
  section.GetKeys(keys);
  for (const std::string& key : keys) {
    auto group = std::make_unique<DocumentFieldGroup>();
    group->Init(section.Child(key), directory, DocumentItemNames{document_name, template_key, key});
    groups[key] = std::move(group);
  }
}

template <typename Map, typename Add>
void MergeExternal(const std::vector<qz::arch::FilePath>& files, const char* section, Map& map,
                   const std::string& document_name, const std::string& template_key, Add add) {
  for (const qz::arch::FilePath& file : files) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node root(document);
    add(root.Child(section), file.GetDirectory(), map, document_name, template_key);
  }
}

}  // namespace

DocumentTemplate::~DocumentTemplate() = default;

void DocumentTemplate::Init(const qz::yajl::Node& node, const qz::arch::FilePath& directory,
                            const std::string& document_name, const std::string& template_key) {
  document_name_ = document_name;
  template_key_ = template_key;
  configuration_ =
      std::make_shared<qz::tplfinder::TemplateConfiguration>(directory / node.Child("config").AsString());
  AddZones(node.Child("zones"), directory, zones_, document_name, template_key);
  AddFields(node.Child("fields"), directory, fields_, document_name, template_key);
  if (node.HasChild("field_group_preprocessors")) {
    AddFieldGroups(node.Child("field_group_preprocessors"), directory, field_groups_, document_name, template_key);
  }
  if (node.HasChild("size")) {
    const qz::yajl::Node size = node.Child("size");
    width_ = size.At(0).AsInt();
    height_ = size.At(1).AsInt();
    // Template sizes scale, divide and allocate downstream: a negative one
    // is a broken description, not a template.
    if (width_ < 0 || height_ < 0) {
      throw std::runtime_error("DocumentTemplate::Init: template " + template_key + ": \"size\" must not be negative");
    }
  }
  const OptionalFilePaths external = ReadOptionalFilePaths(node, directory, "external_forensic");
  if (!external.absent) {
    MergeExternalFieldGroups(external.paths, field_groups_, document_name, template_key);
    MergeExternalFields(external.paths, fields_, document_name, template_key);
    MergeExternalZones(external.paths, zones_, document_name, template_key);
  }
}

std::vector<std::string> DocumentTemplate::GetZoneNames() const { return KeysOf(zones_); }
std::vector<std::string> DocumentTemplate::GetFieldNames() const { return KeysOf(fields_); }
std::vector<std::string> DocumentTemplate::GetFieldGroupNames() const { return KeysOf(field_groups_); }

void MergeExternalFieldGroups(const std::vector<qz::arch::FilePath>& files, DocumentFieldGroups& groups,
                              const std::string& document_name, const std::string& template_key) {
  MergeExternal(files, "field_group_preprocessors", groups, document_name, template_key, AddFieldGroups);
}

void MergeExternalFields(const std::vector<qz::arch::FilePath>& files, DocumentFields& fields,
                         const std::string& document_name, const std::string& template_key) {
  MergeExternal(files, "fields", fields, document_name, template_key, AddFields);
}

void MergeExternalZones(const std::vector<qz::arch::FilePath>& files, DocumentZones& zones,
                        const std::string& document_name, const std::string& template_key) {
  MergeExternal(files, "zones", zones, document_name, template_key, AddZones);
}

}  // namespace tolvex_internal

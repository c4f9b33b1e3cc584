#include "recognizer/documents/document.h"

#include <stdexcept>
#include <utility>

#include "common/json_document.h"

namespace tolvex_internal {

namespace {

// A field's workflow file. Fields resolve their workflow against the
// template file's directory, so that is where the file is looked for first;
// a description whose templates share its directory finds it there as well.
qz::yajl::Document LoadWorkflowFile(const qz::arch::FilePath& template_directory,
                                    const qz::arch::FilePath& description_directory, const std::string& path) {
  const qz::arch::FilePath first = template_directory / path;
  std::string text;
  try {
    text = first.GetTextFileContent();
  } catch (const std::exception&) {
    return qz::yajl::LoadDocument(description_directory / path);
  }
  return qz::yajl::Document(text, first.GetPath());
}

}  // namespace

void Document::Init(const std::string& document_name, const qz::yajl::Node& node,
                    const qz::arch::FilePath& directory) {
  if (node.HasChild("documentation")) {
    const qz::yajl::Node documentation = node.Child("documentation");
    name_ = documentation.Child("name").AsString();
    description_ = documentation.Child("description").AsString();
    if (documentation.HasChild("prado_link")) {
      const qz::yajl::Node links = documentation.Child("prado_link");
      if (links.IsArray()) {
        links.ToVector(prado_links_);
      } else if (links.IsString()) {
        prado_links_ = {links.AsString()};
      }
    }
    if (documentation.HasChild("has_rfid")) has_rfid_ = documentation.Child("has_rfid").AsBool() ? 1 : 0;
  }

  // Each template file is parsed once; its node serves the template, its
  // postprocessing stage and the image-field check below.
  std::map<std::string, std::pair<qz::yajl::Node, qz::arch::FilePath>> template_nodes;
  const qz::yajl::Node templates = node.Child("templates");
  std::vector<std::string> keys;
  templates.GetKeys(keys);
  for (const std::string& key : keys) {
    const qz::yajl::Node entry = templates.Child(key);
    const qz::arch::FilePath file = directory / entry.Child("path").AsString();
    const qz::arch::FilePath template_directory = file.GetDirectory();
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node template_node = qz::yajl::Node(document).MaybeChild(key);

    auto tpl = std::make_unique<DocumentTemplate>();
    tpl->Init(template_node, template_directory, document_name, key);
    std::unique_ptr<DocumentTemplate>& stored = templates_[key];
    stored = std::move(tpl);
    template_postprocessors_[key] =
        std::make_unique<TmplPostprocessor>(template_node, template_directory, document_name, &stored);
    key_flags_[key] = entry.HasChild("key") ? entry.Child("key").AsBool() : true;
    template_nodes.insert_or_assign(key, std::make_pair(template_node, template_directory));
  }

  std::vector<std::string> output_fields;
  const qz::yajl::Node outputs = node.Child("output_fields");
  if (outputs.IsArray()) outputs.ToVector(output_fields);
  ReadThresholds(node, directory, output_fields, template_nodes);

  data_postprocessor_ = std::make_unique<DataPostprocessor>(node, directory, document_name);
}

void Document::ReadThresholds(
    const qz::yajl::Node& node, const qz::arch::FilePath& directory, const std::vector<std::string>& output_fields,
    const std::map<std::string, std::pair<qz::yajl::Node, qz::arch::FilePath>>& template_nodes) {
  float default_threshold = -1.0f;
  const qz::yajl::Node rejectors = node.Child("rejectors");
  std::vector<std::string> names;
  rejectors.GetKeys(names);
  for (const std::string& name : names) {
    const qz::yajl::Document document = qz::yajl::LoadDocument(directory / rejectors.Child(name).AsString());
    const qz::yajl::Node rejector(document);
    if (rejector.Child("type").AsString() != "common") continue;
    const float threshold = rejector.Child("settings").Child("cumulative_confidence_threshold").AsFloat();
    if (name == "__default__") {
      default_threshold = threshold;
    } else {
      thresholds_.emplace(name, threshold);
    }
  }

  // Image fields get no threshold: a field is one when its workflow file
  // says "image". An inline workflow ("mclass") never is.
  std::set<std::string> image_fields;
  for (const auto& [key, entry] : template_nodes) {
    const auto& [template_node, template_directory] = entry;
    const qz::yajl::Node fields = template_node.Child("fields");
    for (const std::string& field : output_fields) {
      if (thresholds_.count(field) != 0 || !fields.HasChild(field)) continue;
      const qz::yajl::Node workflow = fields.Child(field).MaybeChild("workflow");
      if (workflow.HasChild("mclass")) continue;
      const qz::yajl::Document document = LoadWorkflowFile(template_directory, directory, workflow.AsString());
      if (qz::yajl::Node(document).Child("type").AsString() == "image") image_fields.insert(field);
    }
  }
  for (const std::string& field : output_fields) {
    if (image_fields.count(field) == 0) thresholds_.emplace(field, default_threshold);
  }
}

std::vector<std::string> Document::GetTemplateNames() const {
  std::vector<std::string> names;
  names.reserve(templates_.size());
  for (const auto& entry : templates_) names.push_back(entry.first);
  return names;
}

std::set<std::string> Document::GetTemplateNameSet() const {
  std::set<std::string> names;
  for (const auto& entry : templates_) names.insert(entry.first);
  return names;
}

}  // namespace tolvex_internal

template <>
std::shared_ptr<tolvex_internal::Document> qz::arch::CreateComponent<tolvex_internal::Document>(
    const qz::arch::FilePath& path) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(path);
  const qz::yajl::Node root(document);
  std::vector<std::string> keys;
  if (root.IsObject()) root.GetKeys(keys);
  if (keys.size() != 1) {
    throw std::runtime_error("Creating Document as a component from " + path.GetPath() +
                             ": only one root document is supported");
  }
  auto result = std::make_shared<tolvex_internal::Document>();
  result->Init(keys[0], root.Child(keys[0]), path.GetDirectory());
  return result;
}

#include "recognizer/session/engine_resources.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "common/json_document.h"

namespace tolvex_internal {

EngineResources::EngineResources(const qz::yajl::Node& config, const qz::arch::FilePath& base) {
  std::vector<std::string> document_paths;
  {
    const qz::yajl::Document list = qz::yajl::LoadDocument(base / config.Child("documents").AsString());
    qz::yajl::Node(list).ToVector(document_paths);
  }
  documents = std::make_shared<DocumentCollection>();
  for (const std::string& path : document_paths) documents->AddDocument(base / path);

  tplfinder.SetPath(base / config.Child("tplfinder").AsString());
  if (config.HasChild("doctracker")) doctracker.SetPath(base / config.Child("doctracker").AsString());
  if (config.HasChild("highlight_detector")) {
    highlight_detector.SetPath(base / config.Child("highlight_detector").AsString());
  }
  if (config.HasChild("fingers_detector")) {
    fingers_detector.SetPath(base / config.Child("fingers_detector").AsString());
  }
  if (config.HasChild("doctracker_enabled_templates")) {
    const qz::yajl::Node templates = config.Child("doctracker_enabled_templates");
    if (templates.IsArray()) {
      std::vector<std::string> names;
      templates.ToVector(names);
      doctracker_enabled_templates.insert(names.begin(), names.end());
    }
  }
  keep_first_doc_type = config.MaybeChild("keep_first_doc_type").AsBool(false);

  template_index.Reset([this] {
    return qz::tplfinder::BuildTemplateIndex(*tplfinder.Get(), CollectTemplateConfigurations(*documents));
  });
  if (!base.IsLazy()) template_index.Get();
}

qz::tplfinder::TemplateConfigurations CollectTemplateConfigurations(const DocumentCollection& documents) {
  qz::tplfinder::TemplateConfigurations configurations;
  std::unordered_set<std::string> seen;
  for (const std::string& type : documents.GetDocumentTypes()) {
    const std::shared_ptr<Document>& document = documents.GetDocumentGroup(type);
    for (const std::string& name : document->GetTemplateNames()) {
      if (!seen.insert(name).second) continue;
      configurations.push_back(document->GetTemplate(name)->GetConfiguration());
    }
  }
  return configurations;
}

}  // namespace tolvex_internal

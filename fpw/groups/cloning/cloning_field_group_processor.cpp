#include "fpw/groups/cloning/cloning_field_group_processor.h"

#include <stdexcept>
#include <utility>

#include "fpw/groups/internal/session_options.h"

namespace tolvex_internal {

namespace {

std::shared_ptr<const CloningResources> ReadCloning(const qz::yajl::Node& settings, const qz::arch::FilePath& path,
                                                    std::map<std::string, std::vector<std::string>>& produced) {
  auto resources = std::make_shared<CloningResources>();
  const qz::yajl::Node map = settings.Child("cloning_map");
  std::vector<std::string> sources;
  map.GetKeys(sources);
  for (const std::string& source : sources) {
    std::vector<std::string> copies;
    map.Child(source).ToVector(copies);
    resources->cloning_map[source] = copies;
    std::vector<std::string>& names = produced[source];
    names.insert(names.end(), copies.begin(), copies.end());
  }
  if (settings.HasChild("pre_clone_processing_map")) {
    const qz::yajl::Node pre = settings.Child("pre_clone_processing_map");
    std::vector<std::string> keys;
    pre.GetKeys(keys);
    for (const std::string& key : keys) {
      auto field = std::make_unique<qz::fpw::DocumentField>();
      field->Configure(pre.Child(key), path, qz::fpw::DocumentFieldInfo{"", "", key});
      resources->pre_clone_fields[key] = std::move(field);
    }
  }
  return resources;
}

}  // namespace

CloningFieldGroupProcessor::CloningFieldGroupProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  // In the body: the produced names are a member declared after the
  // resources.
  resources_ = ReadCloning(settings, path, produced_);
}

std::unique_ptr<FieldGroupProcessingWorkflowSession> CloningFieldGroupProcessor::SpawnSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings) const {
  return std::make_unique<CloningFieldGroupProcessorSession>(std::move(settings), resources_);
}

std::unique_ptr<FieldGroupProcessingWorkflow> CloningFieldGroupProcessor::Create(const qz::yajl::Node& settings,
                                                                                 const qz::arch::FilePath& path) const {
  return std::make_unique<CloningFieldGroupProcessor>(settings, path);
}

CloningFieldGroupProcessorSession::CloningFieldGroupProcessorSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings, std::shared_ptr<const CloningResources> resources)
    : FieldGroupProcessingWorkflowSession(std::move(settings)), resources_(std::move(resources)) {}

void CloningFieldGroupProcessorSession::ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields,
                                                          const std::unique_ptr<DocumentTemplate>&,
                                                          const std::unique_ptr<DocumentFieldGroup>&,
                                                          const PixImg& image) {
  for (const auto& [source, copies] : resources_->cloning_map) {
    const auto found = fields.find(source);
    if (found == fields.end()) continue;
    const auto pre = resources_->pre_clone_fields.find(source);
    if (pre != resources_->pre_clone_fields.end()) {
      std::unique_ptr<qz::fpw::FieldProcessingWorkflowSession>& session = pre_clone_sessions_[source];
      if (session == nullptr) {
        session = pre->second->GetWorkflow()->SpawnSession(internal::FieldSessionOptions(GetSettings()));
        if (session == nullptr)
          throw std::runtime_error("CloningFieldGroupProcessorSession: the workflow of field " + source +
                                   " gave no session");
      }
      session->ProcessField(found->second, pre->second, image, nullptr);
    }
    for (const std::string& copy : copies) {
      if (fields.count(copy) != 0)
        throw std::invalid_argument("CloningFieldGroupProcessorSession: input physical fields already have field \"" +
                                    copy + "\"");
      // The node is built from the source before it joins the map.
      fields.emplace(copy, found->second);
    }
  }
}

}  // namespace tolvex_internal

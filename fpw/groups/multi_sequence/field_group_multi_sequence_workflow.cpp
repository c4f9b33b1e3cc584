#include "fpw/groups/multi_sequence/field_group_multi_sequence_workflow.h"
#include "fpw/groups/internal/settings_node.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvex_internal {

namespace {

constexpr char kWrapPrefix[] = "Failed to create fieldgroupprocessor: \n\t";

}  // namespace

std::shared_ptr<FieldGroupMultiSequenceResources> FieldGroupMultiSequenceWorkflow::ReadProcessors(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  const qz::yajl::Node processors = internal::Member(settings, "processors");
  if (!processors.IsArray()) throw std::runtime_error("Node must contain an array of fieldgroupprocessors");
  if (processors.Length() == 0) throw std::runtime_error("Node must contain at least one fieldgroupprocessor");
  auto resources = std::make_shared<FieldGroupMultiSequenceResources>();
  for (std::size_t i = 0; i < processors.Length(); ++i) {
    const qz::yajl::Node element = processors.At(i);
    if (element.IsString()) {
      const qz::arch::FilePath file = path / element.AsString();
      try {
        resources->processors.push_back(qz::arch::CreateFromConfigFile<FieldGroupProcessingWorkflow>(file));
      } catch (const std::exception& error) {
        throw std::runtime_error(std::string(kWrapPrefix) + error.what() +
                                 "\n [processor configuration path: " + file.GetPath() + "]");
      }
    } else if (element.IsObject()) {
      try {
        resources->processors.push_back(qz::arch::CreateFromConfig<FieldGroupProcessingWorkflow>(element, path));
      } catch (const std::exception& error) {
        throw std::runtime_error(std::string(kWrapPrefix) + error.what());
      }
    } else {
      throw std::runtime_error("Unexpected element type in 'processors' node");
    }
  }
  return resources;
}

FieldGroupMultiSequenceWorkflow::FieldGroupMultiSequenceWorkflow(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath& path)
    : resources_(ReadProcessors(settings, path)) {}

std::unique_ptr<FieldGroupProcessingWorkflowSession> FieldGroupMultiSequenceWorkflow::SpawnSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings) const {
  return std::make_unique<FieldGroupMultiSequenceSession>(std::move(settings), resources_);
}

std::unique_ptr<FieldGroupProcessingWorkflow> FieldGroupMultiSequenceWorkflow::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<FieldGroupMultiSequenceWorkflow>(settings, path);
}

FieldGroupMultiSequenceSession::FieldGroupMultiSequenceSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings,
    std::shared_ptr<const FieldGroupMultiSequenceResources> resources)
    : FieldGroupProcessingWorkflowSession(settings), resources_(std::move(resources)) {
  sessions_.reserve(resources_->processors.size());
  for (const auto& processor : resources_->processors) {
    sessions_.push_back(processor->SpawnSession(settings));
    if (sessions_.back() == nullptr)
      throw std::runtime_error("FieldGroupMultiSequenceSession: processor " + processor->GetName() + " gave no session");
  }
}

void FieldGroupMultiSequenceSession::ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields,
                                                       const std::unique_ptr<DocumentTemplate>& tpl,
                                                       const std::unique_ptr<DocumentFieldGroup>& group,
                                                       const PixImg& image) {
  for (const auto& session : sessions_) session->ProcessFieldGroup(fields, tpl, group, image);
}

}  // namespace tolvex_internal

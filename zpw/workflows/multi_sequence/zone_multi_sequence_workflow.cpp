#include "zpw/workflows/multi_sequence/zone_multi_sequence_workflow.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "arch/component_registry.h"

namespace qz::zpw {

namespace {

std::shared_ptr<const ZoneMultiSequenceResources> BuildResources(const qz::yajl::Node& settings,
                                                                  const qz::arch::FilePath& path) {
  const qz::yajl::Node processors = settings.MaybeChild("processors");
  if (!processors.IsArray()) throw std::runtime_error("Node must contain an array of zoneprocessors");
  const std::size_t count = processors.Length();
  if (count == 0) throw std::runtime_error("Node must contain at least one zoneprocessor");
  auto resources = std::make_shared<ZoneMultiSequenceResources>();
  for (std::size_t i = 0; i < count; ++i) {
    const qz::yajl::Node element = processors.At(i);
    if (element.IsString()) {
      qz::arch::FilePath file = path;
      file /= element.AsString();
      try {
        resources->workflows.push_back(qz::arch::CreateFromConfigFile<ZoneProcessingWorkflow>(file));
      } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Failed to create zoneprocessor: \n\t") + error.what() +
                                 "\n [processor configuration path: " + file.GetPath() + "]");
      }
    } else if (element.IsObject()) {
      try {
        resources->workflows.push_back(qz::arch::CreateFromConfig<ZoneProcessingWorkflow>(element, path));
      } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Failed to create zoneprocessor: \n\t") + error.what());
      }
    } else {
      throw std::runtime_error("Unexpected element type in 'processors' node");
    }
  }
  return resources;
}

}  // namespace

ZoneMultiSequenceWorkflow::ZoneMultiSequenceWorkflow(const qz::yajl::Node& settings, const qz::arch::FilePath& path)
    : resources_(BuildResources(settings, path)) {}

std::unique_ptr<ZoneProcessingWorkflow> ZoneMultiSequenceWorkflow::Create(const qz::yajl::Node& settings,
                                                                          const qz::arch::FilePath& path) const {
  return std::make_unique<ZoneMultiSequenceWorkflow>(settings, path);
}

std::unique_ptr<ZoneProcessingWorkflowSession> ZoneMultiSequenceWorkflow::SpawnSession(
    const qz::fpw::SessionOptionsPtr& options, const ForensicFeaturesPtr& forensic_features) const {
  return std::make_unique<ZoneMultiSequenceSession>(options, forensic_features, resources_);
}

ZoneMultiSequenceSession::ZoneMultiSequenceSession(const qz::fpw::SessionOptionsPtr& options,
                                                   const ForensicFeaturesPtr& forensic_features,
                                                   std::shared_ptr<const ZoneMultiSequenceResources> resources)
    : ZoneProcessingWorkflowSession(options, forensic_features), resources_(std::move(resources)) {
  for (const auto& workflow : resources_->workflows) sessions_.push_back(workflow->SpawnSession(options, forensic_features));
}

ZoneMultiSequenceSession::~ZoneMultiSequenceSession() {
  // In list order, as they were made.
  for (auto& session : sessions_) session.reset();
}

void ZoneMultiSequenceSession::ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields,
                                                  const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                                  FrameContainer& image, qz::ocr::ConfidenceInfo& confidence,
                                                  qz::tplfinder::Template& tpl) {
  for (std::size_t i = 0; i < sessions_.size(); ++i) sessions_[i]->ProcessCroppedZone(fields, zone, image, confidence, tpl);
}

std::set<std::string> ZoneMultiSequenceSession::GetZoneSupportedFields() const {
  std::set<std::string> supported;
  for (const auto& session : sessions_) {
    const std::set<std::string> names = session->GetZoneSupportedFields();
    supported.insert(names.begin(), names.end());
  }
  return supported;
}

}  // namespace qz::zpw

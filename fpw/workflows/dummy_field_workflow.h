#pragma once
// "dummy": a field workflow that does nothing. Its session leaves every
// member of the physical field as it was; it reads no configuration and wants
// no paddings.

#include <memory>
#include <string>

#include "fpw/field_processing_workflow.h"

namespace qz::fpw {

class DummyFieldProcessingWorkflow : public FieldProcessingWorkflow {
 public:
  DummyFieldProcessingWorkflow() = default;
  DummyFieldProcessingWorkflow(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "dummy"; }
  std::unique_ptr<FieldProcessingWorkflowSession> SpawnSession(const SessionOptionsPtr& options) const override;
  std::unique_ptr<FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;
};

class DummyFieldProcessingWorkflowSession : public FieldProcessingWorkflowSession {
 public:
  using FieldProcessingWorkflowSession::FieldProcessingWorkflowSession;
  void ProcessField(PhysicalField& field, const std::unique_ptr<DocumentField>& document_field, const PixImg& image,
                    std::shared_ptr<qz::fe::DocFeaturesInfo> features) override;
};

}  // namespace qz::fpw

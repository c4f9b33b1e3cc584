#include "fpw/workflows/dummy_field_workflow.h"

namespace qz::fpw {

DummyFieldProcessingWorkflow::DummyFieldProcessingWorkflow(const qz::yajl::Node&, const qz::arch::FilePath&) {}

std::unique_ptr<FieldProcessingWorkflowSession> DummyFieldProcessingWorkflow::SpawnSession(
    const SessionOptionsPtr& options) const {
  return std::make_unique<DummyFieldProcessingWorkflowSession>(options);
}

std::unique_ptr<FieldProcessingWorkflow> DummyFieldProcessingWorkflow::Create(const qz::yajl::Node&,
                                                                              const qz::arch::FilePath&) const {
  return std::make_unique<DummyFieldProcessingWorkflow>();
}

void DummyFieldProcessingWorkflowSession::ProcessField(PhysicalField&, const std::unique_ptr<DocumentField>&,
                                                       const PixImg&, std::shared_ptr<qz::fe::DocFeaturesInfo>) {}

}  // namespace qz::fpw

#include "fpw/field_processing_workflow.h"

namespace qz::fpw {

FieldPaddings FieldProcessingWorkflow::GetFieldPaddings() const { return {0.0f, 0.0f}; }

FieldProcessingWorkflowSession::FieldProcessingWorkflowSession(const SessionOptionsPtr& options)
    : options_(options) {}

FieldProcessingWorkflowSession::~FieldProcessingWorkflowSession() = default;

}  // namespace qz::fpw

#include "recognizer/documents/objects/document_field_group.h"

namespace tolvex_internal {

DocumentFieldGroup::~DocumentFieldGroup() = default;

void DocumentFieldGroup::Init(const qz::yajl::Node& node, const qz::arch::FilePath& directory,
                              const DocumentItemNames& names) {
  names_ = names;
  const qz::yajl::Node workflow = node.Child("workflow");
  if (workflow.IsString()) {
    processor_ = (directory / workflow.AsString()).GetComponent<FieldGroupProcessingWorkflow>();
  } else {
    processor_ = qz::arch::CreateFromConfig<FieldGroupProcessingWorkflow>(workflow, directory);
  }
  lead_spectrum_type_ = node.HasChild("lead_spectrum_type") ? node.Child("lead_spectrum_type").AsString() : "vis";
}

}  // namespace tolvex_internal

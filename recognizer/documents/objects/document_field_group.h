#pragma once
// One field group of a document template: its names, its processor and the
// light whose image the processor works on. Built once while the document
// loads, read-only afterwards.
//
// Group node: "workflow" (required) is the path of a processor
// configuration file, relative to the directory given (one processor per
// resolved path, shared with the bundle's component cache and every group
// naming it), or an inline processor configuration private to the group;
// "lead_spectrum_type" (string, "vis").

#include <memory>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "fpw/field_group_processing_workflow.h"
#include "recognizer/documents/objects/document_item_names.h"

namespace tolvex_internal {

class DocumentFieldGroup {
 public:
  DocumentFieldGroup() = default;
  virtual ~DocumentFieldGroup();
  DocumentFieldGroup(const DocumentFieldGroup&) = delete;
  DocumentFieldGroup& operator=(const DocumentFieldGroup&) = delete;

  // Fills an empty group. Errors of the node, the component cache (a
  // processor file that names itself, directly or through others, is the
  // cache's configuration-cycle error) and the processor factory propagate.
  void Init(const qz::yajl::Node& node, const qz::arch::FilePath& directory, const DocumentItemNames& names);

  const DocumentItemNames& GetNames() const { return names_; }
  const std::shared_ptr<FieldGroupProcessingWorkflow>& GetWorkflow() const { return processor_; }
  std::string GetLeadSpectrumType() const { return lead_spectrum_type_; }

 private:
  DocumentItemNames names_;
  std::shared_ptr<FieldGroupProcessingWorkflow> processor_;
  std::string lead_spectrum_type_ = "vis";
};

}  // namespace tolvex_internal

#pragma once
// "cloning": copies of found fields under further names, so that one field
// of the document is processed further under several names. A source can
// first run through a field workflow of its own (pre-clone processing), so
// that all its copies start from the processed field. The copies are
// independent of the source and of each other (each has images of its own);
// the copy keeps every member of the source, its name member included, and
// only its key in the field map is the copy's name. The processor reports
// which fields it derives from which (GetProducedFieldNames).
//
// Settings: "cloning_map" (required) {source: [copy names]};
// "pre_clone_processing_map" {source: field configuration, as a template's
// field (workflow, ppmm, scale, alphabet, lead spectrum)}.
//
// Sources are taken in byte order of their names. A source absent from the
// frame is skipped (its workflow is not run). A copy name that the field map
// already holds is std::invalid_argument "CloningFieldGroupProcessorSession:
// input physical fields already have field \"<name>\"", after the copies
// and the pre-clone processing done before it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fpw/document_field.h"
#include "fpw/field_group_processing_workflow.h"

namespace tolvex_internal {

// What the processor reads once and its sessions share.
struct CloningResources {
  std::map<std::string, std::vector<std::string>> cloning_map;
  std::map<std::string, std::unique_ptr<qz::fpw::DocumentField>> pre_clone_fields;
};

class CloningFieldGroupProcessor final : public FieldGroupProcessingWorkflow {
 public:
  CloningFieldGroupProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "cloning"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override;
  std::map<std::string, std::vector<std::string>> GetProducedFieldNames() const override { return produced_; }
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

 private:
  std::shared_ptr<const CloningResources> resources_;
  std::map<std::string, std::vector<std::string>> produced_;
};

class CloningFieldGroupProcessorSession final : public FieldGroupProcessingWorkflowSession {
 public:
  CloningFieldGroupProcessorSession(std::shared_ptr<qz::css::CommonSessionSettings> settings,
                                    std::shared_ptr<const CloningResources> resources);

  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) override;

 private:
  std::shared_ptr<const CloningResources> resources_;
  // Made on first need, for one frame.
  std::map<std::string, std::unique_ptr<qz::fpw::FieldProcessingWorkflowSession>> pre_clone_sessions_;
};

}  // namespace tolvex_internal

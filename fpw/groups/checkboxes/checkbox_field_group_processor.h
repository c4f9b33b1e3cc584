#pragma once
// "checkboxes_recog": reads the checkboxes of a document. Each listed field
// is the image of one checkbox; a checkbox recognizer judges its grey image
// and the field is replaced by a text field (type 3) whose value is "1" for a
// ticked box and "0" for an empty one, or removed from the map when the
// recognizer is in doubt or reports an error. The replacement keeps nothing of
// the checkbox field: its name is the template's, its quadrangle zero, its
// images a new empty container, its confidence trail the default entry and
// {"FieldGroupProcessingWorkflowSession", "CheckImgFieldSession", 1, 1}.
//
// Settings: "input_fields" (required) [names, in processing order];
// "checkbox_recognizer": a bundle path of a recognizer file (relative to the
// processor's path, ":/" from the root) or an inline recognizer
// configuration; each processor has a recognizer of its own.
//
// The group image is converted to grey first, as a check ("Failed to convert
// image to grayscale", before any field changes; also for a field image). A
// listed field present in the map while no recognizer is configured is
// std::runtime_error "CheckboxFieldGroupProcessorSession: no checkbox
// recognizer configured for field <name>", raised before any field changes.

#include <memory>
#include <string>
#include <vector>

#include "fpw/field_group_processing_workflow.h"
#include "improc/checkbox_recognizer.h"

namespace tolvex_internal {

class CheckboxFieldGroupProcessor final : public FieldGroupProcessingWorkflow {
 public:
  CheckboxFieldGroupProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "checkboxes_recog"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override;
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

  const std::shared_ptr<qz::omr::CheckBoxRecognizerInterface>& GetRecognizer() const { return recognizer_; }

 private:
  std::vector<std::string> input_fields_;
  std::shared_ptr<qz::omr::CheckBoxRecognizerInterface> recognizer_;
};

class CheckboxFieldGroupProcessorSession final : public FieldGroupProcessingWorkflowSession {
 public:
  CheckboxFieldGroupProcessorSession(std::shared_ptr<qz::css::CommonSessionSettings> settings,
                                     std::vector<std::string> input_fields,
                                     std::shared_ptr<qz::omr::CheckBoxRecognizerInterface> recognizer);

  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) override;

 private:
  std::vector<std::string> input_fields_;
  std::shared_ptr<qz::omr::CheckBoxRecognizerInterface> recognizer_;
};

}  // namespace tolvex_internal

#pragma once
// The configuration of one field of a document template: which field it is,
// at which resolution and scale its image is cut, which characters may occur
// in it, from which overlay of the field image it is read, and which field
// workflow recognises it. Templates create one per member of their "fields"
// object, default-construct it and configure it once; it is read-only
// afterwards and may be read from any number of sessions at once.
//
// Configuration keys:
//   "ppmm"                 number, pixels per millimetre (10); positive, finite
//   "scale"                number, factor on that resolution (1); positive, finite
//   "custom_alphabet"      UTF-8 string of the allowed characters
//   "custom_alphabet_file" bundle path of a JSON file {"alphabet": "..."},
//                          read only without "custom_alphabet"
//   "workflow"             required: a bundle path of a field-workflow file
//                          (one workflow per resolved path, shared by every
//                          field naming it) or an inline configuration
//                          (private to this field)
//   "lead_spectrum_type"   overlay name of the image handed to the workflow
//                          ("vis", the field image as it stands)

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "fpw/field_processing_workflow.h"

namespace qz::fpw {

// The identity of a field.
struct DocumentFieldInfo {
  std::string document_name;  // the document description it belongs to
  std::string template_name;  // the template within it
  std::string field_name;     // its key in the template's "fields"
};

class DocumentField {
 public:
  DocumentField();
  virtual ~DocumentField();

  // Fills the object from the field's node; relative bundle paths resolve
  // against `path`. Every failure is an exception, leaving the object partly
  // configured (owners discard it):
  //   the node's errors for members of the wrong type, and for a field
  //   without "workflow" "calling MaybeChild(type) from non-existing node";
  //   std::runtime_error "DocumentField::Configure: \"ppmm\" of field <name>
  //   must be a positive finite number" (likewise "scale");
  //   the UTF-8 conversion's, loader's, parser's, component cache's and
  //   workflow factory's errors.
  void Configure(const qz::yajl::Node& node, const qz::arch::FilePath& path, const DocumentFieldInfo& info);

  const DocumentFieldInfo& GetFieldInfo() const { return info_; }
  const std::string& GetName() const { return info_.field_name; }
  void SetName(const std::string& name) { info_.field_name = name; }
  float GetPpmm() const { return ppmm_; }
  float GetScale() const { return scale_; }
  // The workflow's {top, bottom}, taken at configuration.
  FieldPaddings GetFieldPaddings() const { return paddings_; }
  // UTF-16 code units, ascending, each once; empty means no restriction.
  std::vector<std::uint16_t> GetCustomAlphabet() const { return custom_alphabet_; }
  // Replaces the alphabet as given (no sorting).
  void SetCustomAlphabet(const std::vector<std::uint16_t>& alphabet) { custom_alphabet_ = alphabet; }
  std::shared_ptr<FieldProcessingWorkflow>& GetWorkflow() { return workflow_; }
  const std::shared_ptr<FieldProcessingWorkflow>& GetWorkflow() const { return workflow_; }
  std::string GetLeadSpectrumType() const { return lead_spectrum_type_; }

 private:
  float ppmm_ = 10.0f;
  float scale_ = 1.0f;
  DocumentFieldInfo info_;
  std::shared_ptr<FieldProcessingWorkflow> workflow_;
  FieldPaddings paddings_{0.0f, 0.0f};
  std::vector<std::uint16_t> custom_alphabet_;
  std::string lead_spectrum_type_ = "vis";
};

}  // namespace qz::fpw

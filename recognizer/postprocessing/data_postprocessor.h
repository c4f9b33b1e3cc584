#pragma once
// The postprocessing configuration of one document group, built from the
// group's document node (the member under the description's single root
// key) while the document loads, and owned by the document. Read-only
// afterwards, apart from the lazy rejector and component holders, which lock
// on their own.
//
// Group node (file names relative to the description's directory):
//   "documentation"        {"legal_status" ("OK"), "validity" ("")}
//   "postprocessors"       required: slot list of field postprocessors
//   "rejectors"            required: field name or "__default__" -> rejector
//                          file
//   "forensic_postprocessors", "image_postprocessors",
//   "forensic_image_postprocessors"
//                          slot lists (image slots for the image lists)
//   "output_fields"        required: an array of field names (the group's
//                          own document type) or an object, document type ->
//                          array of field names
//   "forensic_fields"      the same form; an object member replaces its set
//   "expected_templates"   an array whose arrays are one set of template
//                          names each and whose strings together make one
//                          more, last
//   "forensic_expected_templates"
//                          a template name or an array of them; otherwise
//                          std::invalid_argument "Invalid expected templates
//                          node in external forensic config!"; absent here
//                          and in every external file: the expected
//                          templates
//   "external_forensic"    external forensic files (external_forensic_config.h)
//
// A session per document type and recognition session (SpawnSession) merges
// each frame's template results, runs the slot lists, rejects, filters and
// writes the document's RecognitionResult.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "fpw/physical_field.h"
#include "id/internal_session_settings.h"
#include "id/recognition_result.h"
#include "ocr/string_integration/rejector.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/postprocessing/external_forensic_config.h"
#include "recognizer/postprocessing/postprocessor_slots.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"

namespace tolvex_internal {

// The recognizer's template sessions by template name.
using TmplPostprocessorSessions = std::map<std::string, std::unique_ptr<TmplPostprocessorSession>>;
// A frame's string fields by template name, and physical fields likewise.
using StringFieldsByTemplate = std::map<std::string, std::map<std::string, StringField>>;
using PhysicalFieldsByTemplate = std::map<std::string, qz::fpw::PhysicalFieldMap>;

// Where the data session finds the templates of a document type, for the
// rescaling of zone attributes: the document collection answers.
class DocumentTemplateSource {
 public:
  virtual ~DocumentTemplateSource() = default;
  // The template of the document group of the type; unknown types and
  // templates raise the collection's errors (std::out_of_range "map::at" for
  // a template the group does not hold).
  virtual const DocumentTemplate& GetDocumentTemplate(const std::string& document_type,
                                                      const std::string& template_name) const = 0;
};

// One document type's postprocessing over the frames of one recognition
// session.
class DataPostprocessorSession {
 public:
  virtual ~DataPostprocessorSession() = default;
  // One frame, after the template sessions processed its templates.
  // `sessions` holds a session for every template processed since the
  // session was created (a seen template without one is std::out_of_range
  // "map::at"); `tracking` is whether the recognizer tracks the document
  // (expected template names ending "_tracked" count as present without it).
  virtual void Process(const PhysicalFieldsByTemplate& physical_fields, const StringFieldsByTemplate& string_fields,
                       const TmplPostprocessorSessions& sessions, bool tracking) = 0;
  // The required fields of the seen templates whose every dependent result
  // field has a terminal integration.
  virtual void CollectTerminalFieldGroups(std::set<std::string>& out,
                                          const TmplPostprocessorSessions& sessions) = 0;
  virtual RecognitionResult& GetResult() = 0;
  virtual void Reset() = 0;
};

class DataPostprocessor {
 public:
  // Every failure is an exception; the caller discards the object.
  DataPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath& base, const std::string& name);
  virtual ~DataPostprocessor();
  DataPostprocessor(const DataPostprocessor&) = delete;
  DataPostprocessor& operator=(const DataPostprocessor&) = delete;

  // A new session bound to this object, `settings`, `required_fields` and
  // `templates` (which may be null while "enableForensicZones" is off); all
  // must outlive it. With "enableForensics" "true" it expects
  // forensic_expected_templates, otherwise expected_templates.
  std::unique_ptr<DataPostprocessorSession> SpawnSession(const InternalSessionSettings& settings,
                                                         const std::set<std::string>& required_fields,
                                                         const DocumentTemplateSource* templates = nullptr) const;

  // The document name the stage was built with.
  const std::string& GetDocumentName() const { return name; }
  // Every document type with output fields, in ascending order.
  std::set<std::string> GetDocumentTypes() const;
  // std::invalid_argument "DataPostprocessor::GetSupportedOutputFields: no
  // such document type: \"<type>\"" (GetSupportedForensicFields likewise).
  const std::set<std::string>& GetSupportedOutputFields(const std::string& document_type) const;
  const std::set<std::string>& GetSupportedForensicFields(const std::string& document_type) const;

  std::unique_ptr<PostprocessorSlotList<qz::ocr::Postprocessor>> postprocessors;
  mutable RejectorHolders rejectors;
  std::unique_ptr<PostprocessorSlotList<qz::ocr::Postprocessor>> forensic_postprocessors;
  std::unique_ptr<PostprocessorSlotList<qz::ocr::ImagePostprocessor>> forensic_image_postprocessors;
  std::unique_ptr<PostprocessorSlotList<qz::ocr::ImagePostprocessor>> image_postprocessors;
  std::map<std::string, std::string> rejector_paths;
  std::map<std::string, std::set<std::string>> output_fields;
  std::map<std::string, std::set<std::string>> forensic_fields;
  std::vector<std::set<std::string>> expected_templates;
  std::vector<std::set<std::string>> forensic_expected_templates;
  std::string name;
  std::string legal_status = "OK";
  std::string validity;
};

// The fields a recognition of the group must produce: the supported output
// and forensic fields less the disabled ones, closed backwards over the slot
// lists (forensic, forensic image, image, then field postprocessors, each
// from its last slot): a slot writing a required field (or, among the field
// postprocessors, any name holding "__") adds its inputs.
std::set<std::string> CollectRequiredFields(const DataPostprocessor& postprocessor,
                                            const std::set<std::string>& disabled_fields,
                                            const std::set<std::string>& output_fields,
                                            const std::set<std::string>& disabled_forensic_fields,
                                            const std::set<std::string>& forensic_fields);

}  // namespace tolvex_internal

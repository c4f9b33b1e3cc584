#pragma once
// The postprocessing configuration of one document template, built from the
// template's node and the template file's directory while the document
// loads, and owned by the document. It refers to the document's entry that
// holds the template, which outlives it. Read-only afterwards, apart from
// the lazy component holders, which lock on their own.
//
// Template node (file names relative to the template file's directory):
//   "expected_fields"     required: alternatives of fields whose terminal
//                         integration completes the template; an array whose
//                         arrays are one alternative each and whose strings
//                         together make one more, last
//   "formatters"          required: slot list (postprocessor_slots.h)
//   "integrators"         required: field name or "__default__" -> field
//                         integrator file
//   "image_integrators"   required: field name or "__default__" -> image
//                         integrator file
//   "template_integrator" {"integrator": file, "config": field requirements
//                         file}, both required; the template image
//                         integrator is always loaded at once
//   "fields"              required object; only its keys are read
//   "external_forensic"   external forensic files (external_forensic_config.h)
//                         adding formatters, integrators and fields
//
// A session per template and recognition session (SpawnSession) runs the
// formatters over each frame's fields, integrates the fields and images of
// confirmed frames and decides when the template is complete.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/image_field.h"
#include "common/json_node.h"
#include "common/size.h"
#include "fpw/physical_field.h"
#include "id/recognition_result.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/postprocessing/external_forensic_config.h"
#include "recognizer/postprocessing/postprocessor_slots.h"
#include "recognizer/template_image/template_image_integrator.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

// The template image integrator of a template with its field requirements,
// shared by the configuration and its sessions.
class TemplateIntegrationResources {
 public:
  // From the "template_integrator" node: the integrator is loaded now
  // (whatever the bundle's laziness) and reads its requirements from
  // "config".
  TemplateIntegrationResources(const qz::yajl::Node& node, qz::common::Size template_size,
                               const qz::arch::FilePath& base);

  qz::arch::FilePath config_path;
  std::shared_ptr<const TemplateFieldRequirements> params;
  mutable qz::arch::LazyComponent<TemplateImageIntegrator> integrator;
  qz::common::Size template_size;
};

using FieldIntegratorSessions = std::map<std::string, std::unique_ptr<qz::ocr::OcrFieldIntegratorSession>>;

// One template's postprocessing over the frames of one recognition session.
class TmplPostprocessorSession {
 public:
  virtual ~TmplPostprocessorSession() = default;
  // One frame: `fields` are the template's physical fields, `result`
  // receives the template's fields of the frame (entries already there are
  // kept). The recognizer confirms `found_template` when `result` then holds
  // "__template_confirmed__".
  virtual void Process(const qz::fpw::PhysicalFieldMap& fields, std::map<std::string, StringField>& result,
                       qz::tplfinder::Template& found_template) = 0;
  virtual const FieldIntegratorSessions& GetFieldIntegratorSessions() const = 0;
  virtual const std::map<std::string, qz::ocr::ImageField>& GetImageFields() const = 0;
  // Required field -> the template's result fields computed from it.
  virtual const std::map<std::string, std::set<std::string>>& GetFieldDependents() const = 0;
  virtual qz::common::Size GetTemplateSize() const = 0;
  virtual bool IsTerminal() const = 0;
  virtual void Reset() = 0;
};

class TmplPostprocessor {
 public:
  // Every failure is an exception (the nodes', the files', the slots' and
  // the loaders' errors); the caller discards the object.
  TmplPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath& base, const std::string& name,
                    const std::unique_ptr<DocumentTemplate>* document_template);
  virtual ~TmplPostprocessor();
  TmplPostprocessor(const TmplPostprocessor&) = delete;
  TmplPostprocessor& operator=(const TmplPostprocessor&) = delete;

  // A new session; it refers to this object, `options` and
  // `required_fields`, which must outlive it. "enableStoppers" "false" (and
  // only that) keeps integrations from ever being terminal.
  std::unique_ptr<TmplPostprocessorSession> SpawnSession(const std::map<std::string, std::string>& options,
                                                         const std::set<std::string>& required_fields) const;
  // The document fields this template can deliver, with the inputs of every
  // formatter producing one of them (transitively) and "__type__" when any
  // formatter reads it.
  std::set<std::string> GetRequiredFields(const std::set<std::string>& document_fields) const;

  const std::string& GetName() const { return name; }
  const std::set<std::string>& GetFields() const { return fields; }
  const std::unique_ptr<DocumentTemplate>& GetDocumentTemplate() const { return *document_template; }

  std::unique_ptr<PostprocessorSlotList<qz::ocr::Postprocessor>> formatters;
  mutable FieldIntegratorHolders integrators;
  mutable ImageIntegratorHolders image_integrators;
  std::shared_ptr<TemplateIntegrationResources> template_integrator;
  std::set<std::string> fields;
  std::vector<std::set<std::string>> expected_fields;
  std::string name;
  const std::unique_ptr<DocumentTemplate>* document_template;
};

// Names with a meaning of their own to the stage.
inline constexpr char kTemplateConfirmedField[] = "__template_confirmed__";
inline constexpr char kDocumentTypeField[] = "__type__";
inline constexpr char kDefaultComponentKey[] = "__default__";

}  // namespace tolvex_internal

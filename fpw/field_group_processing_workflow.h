#pragma once
// The interface of the field-group processors: a processor works on all
// physical fields of one field group of a document template at once, on one
// frame, after the zones and before the single fields are recognised. A
// template's "field_group_preprocessors" name one per group, by the path of a
// configuration file (one processor per resolved path, shared by every group
// naming it) or inline (private to the group):
//
//   {"mclass": "FieldGroupProcessingWorkflow", "type": <key>, "settings": {...}}
//
//   qz::arch::CreateFromConfig<tolvex_internal::FieldGroupProcessingWorkflow>(node, path)
//   qz::arch::CreateFromConfigFile<tolvex_internal::FieldGroupProcessingWorkflow>(file)
//   path.GetComponent<tolvex_internal::FieldGroupProcessingWorkflow>()
//
// The template and group descriptions a session receives are the document
// model's objects (recognizer/documents/objects/), which hold the processors:
// this header names them only, so that the objects can be built on it.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "fpw/physical_field.h"
#include "piximg/pix_img.h"

namespace qz::css {
class CommonSessionSettings;
}

namespace tolvex_internal {

class DocumentTemplate;
class DocumentFieldGroup;
class FieldGroupProcessingWorkflowSession;

class FieldGroupProcessingWorkflow {
 public:
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  virtual ~FieldGroupProcessingWorkflow() = default;
  // A session bound to this processor and to the recognizer session's
  // settings (may be empty).
  virtual std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const = 0;
  // Source field name -> the names of the fields derived from it.
  virtual std::map<std::string, std::vector<std::string>> GetProducedFieldNames() const { return {}; }
  // A new instance of the receiver's class, as the registry builds it.
  virtual std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                               const qz::arch::FilePath& path) const = 0;
};

class FieldGroupProcessingWorkflowSession {
 public:
  explicit FieldGroupProcessingWorkflowSession(std::shared_ptr<qz::css::CommonSessionSettings> settings)
      : settings_(std::move(settings)) {}
  virtual ~FieldGroupProcessingWorkflowSession() = default;
  FieldGroupProcessingWorkflowSession(const FieldGroupProcessingWorkflowSession&) = delete;
  FieldGroupProcessingWorkflowSession& operator=(const FieldGroupProcessingWorkflowSession&) = delete;

  // Processes the group once on the physical fields of its template (changed
  // in place), with the template's and the group's descriptions and the
  // frame image of the group's lead spectrum. Failures are exceptions.
  virtual void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                                 const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) = 0;

  const std::shared_ptr<qz::css::CommonSessionSettings>& GetSettings() const { return settings_; }

 private:
  std::shared_ptr<qz::css::CommonSessionSettings> settings_;
};

}  // namespace tolvex_internal

template <>
struct qz::arch::ComponentInterface<tolvex_internal::FieldGroupProcessingWorkflow>
    : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "FieldGroupProcessingWorkflow";
};

#pragma once
// The interface of every field workflow: the recognition pipeline of one
// configured field. A workflow holds its configuration and loaded resources
// and is shared read-only by every field and session that uses it; a
// recognition session spawns a session from it on first need and calls
// ProcessField once per physical field of a frame.
//
// Workflows are registered under snake_case keys and built from a node
// {"mclass": "FieldProcessingWorkflow", "type": <key>, "settings": {...}}
// and the FilePath against which the settings' bundle paths resolve:
//
//   qz::arch::CreateRegistered<qz::fpw::FieldProcessingWorkflow>(key, settings, path)
//   qz::arch::CreateFromConfig<qz::fpw::FieldProcessingWorkflow>(node, path)
//   qz::arch::CreateFromConfigFile<qz::fpw::FieldProcessingWorkflow>(file)
//   path.GetComponent<qz::fpw::FieldProcessingWorkflow>()   (one per bundle path)
//
// "mclass" is required: "Trying to configure FieldProcessingWorkflow <type>
// without specified \"mclass\"", "Trying to configure FieldProcessingWorkflow
// with a config of mclass <mclass>", "FieldProcessingWorkflow <key> is not
// registered". A missing "settings" gives the workflow an empty node.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "fpw/physical_field.h"
#include "piximg/pix_img.h"

namespace qz::fe {
// The document features gathered so far, handed to field sessions (owned by
// the features-extraction subsystem).
struct DocFeaturesInfo;
}  // namespace qz::fe

namespace qz::fpw {

class DocumentField;
class FieldProcessingWorkflowSession;

// The recognition session's options by name, shared with the caller.
using SessionOptions = std::map<std::string, std::string>;
using SessionOptionsPtr = std::shared_ptr<SessionOptions>;

// Margins above and below the field content that a workflow wants in the
// field image, as fractions of the content height: {top, bottom}.
using FieldPaddings = std::pair<float, float>;

class FieldProcessingWorkflow {
 public:
  virtual ~FieldProcessingWorkflow() = default;

  // The class's registry key.
  virtual std::string GetName() const = 0;
  // A session bound to the options; it may point into this workflow, which
  // therefore outlives its sessions.
  virtual std::unique_ptr<FieldProcessingWorkflowSession> SpawnSession(const SessionOptionsPtr& options) const = 0;
  // {0, 0} unless the workflow wants margins.
  virtual FieldPaddings GetFieldPaddings() const;
  // A new instance of the receiver's class built from settings and path.
  virtual std::unique_ptr<FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const = 0;
};

class FieldProcessingWorkflowSession {
 public:
  explicit FieldProcessingWorkflowSession(const SessionOptionsPtr& options);
  virtual ~FieldProcessingWorkflowSession();
  FieldProcessingWorkflowSession(const FieldProcessingWorkflowSession&) = delete;
  FieldProcessingWorkflowSession& operator=(const FieldProcessingWorkflowSession&) = delete;

  // Processes one found field in place. `image` is the field image in the
  // spectrum the field's lead spectrum type names; `features` may be empty.
  // Failures are exceptions.
  virtual void ProcessField(PhysicalField& field, const std::unique_ptr<DocumentField>& document_field,
                            const PixImg& image, std::shared_ptr<qz::fe::DocFeaturesInfo> features) = 0;

  const SessionOptionsPtr& GetOptions() const { return options_; }

 private:
  SessionOptionsPtr options_;
};

// Registers Impl under key unless the key is present; always 0.
template <typename Impl>
int RegisterFieldProcessingWorkflow(const std::string& key) {
  return qz::arch::RegisterImpl<FieldProcessingWorkflow, Impl>(key);
}

}  // namespace qz::fpw

template <>
struct qz::arch::ComponentInterface<qz::fpw::FieldProcessingWorkflow> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "FieldProcessingWorkflow";
};

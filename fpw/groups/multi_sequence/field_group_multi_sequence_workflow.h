#pragma once
// "multi_sequence": several field-group processors run one after another on
// the same group and frame, as if they were one. Each sees the field map as
// the ones before it left it; an exception ends the chain at once. The chain
// reports no produced fields of its own.
//
// Settings: "processors", a non-empty array whose elements are bundle paths
// of processor files (relative to the configuration's folder, or ":/" from
// the bundle root; each file gives a new, unshared processor) or inline
// processor configurations. Errors (std::runtime_error): "Node must contain
// an array of fieldgroupprocessors"; "Node must contain at least one
// fieldgroupprocessor"; "Unexpected element type in 'processors' node";
// "Failed to create fieldgroupprocessor: \n\t<reason>" and, for a path,
// "\n [processor configuration path: <resolved path>]". The engine's own
// exceptions pass through unwrapped. A file that names itself, directly or
// through others, fails with the engine core's configuration-cycle error.

#include <memory>
#include <string>
#include <vector>

#include "fpw/field_group_processing_workflow.h"

namespace tolvex_internal {

// The chained processors, in configuration order; shared by the processor
// and its sessions, never changed after construction.
struct FieldGroupMultiSequenceResources {
  std::vector<std::unique_ptr<FieldGroupProcessingWorkflow>> processors;
};

class FieldGroupMultiSequenceWorkflow final : public FieldGroupProcessingWorkflow {
 public:
  FieldGroupMultiSequenceWorkflow(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "multi_sequence"; }
  // One sub-session per chained processor, made now, in order.
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override;
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

  static std::shared_ptr<FieldGroupMultiSequenceResources> ReadProcessors(const qz::yajl::Node& settings,
                                                                          const qz::arch::FilePath& path);
  const FieldGroupMultiSequenceResources& GetResources() const { return *resources_; }

 private:
  std::shared_ptr<const FieldGroupMultiSequenceResources> resources_;
};

class FieldGroupMultiSequenceSession final : public FieldGroupProcessingWorkflowSession {
 public:
  FieldGroupMultiSequenceSession(std::shared_ptr<qz::css::CommonSessionSettings> settings,
                                 std::shared_ptr<const FieldGroupMultiSequenceResources> resources);

  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) override;

 private:
  std::shared_ptr<const FieldGroupMultiSequenceResources> resources_;
  std::vector<std::unique_ptr<FieldGroupProcessingWorkflowSession>> sessions_;
};

}  // namespace tolvex_internal

#pragma once
// "multi_sequence": several zone workflows run in turn on one zone. Its
// session hands each cropped band to every nested session, in the order of
// the configuration, with the same field map, confidence record and template,
// so each sees what the ones before it left; it selects and merges nothing
// itself. The names it may return are the union of the nested sessions'.
//
// Settings: "processors", a non-empty array whose elements are bundle paths
// of zone-workflow files (relative to the configuration's folder, or ":/"
// from the bundle root) or inline zone-workflow configurations. Errors
// (std::runtime_error): "Node must contain an array of zoneprocessors";
// "Node must contain at least one zoneprocessor"; "Unexpected element type
// in 'processors' node"; "Failed to create zoneprocessor: \n\t<reason>" and,
// for a path, "\n [processor configuration path: <resolved path>]". The
// engine's own exceptions pass through unwrapped.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zpw/zone_processing_workflow.h"

namespace qz::zpw {

// The nested workflows, in processing order; at least one, never changed
// after construction. Shared by the workflow and its sessions.
struct ZoneMultiSequenceResources {
  std::vector<std::unique_ptr<ZoneProcessingWorkflow>> workflows;
};

class ZoneMultiSequenceWorkflow : public ZoneProcessingWorkflow {
 public:
  ZoneMultiSequenceWorkflow(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "multi_sequence"; }
  std::unique_ptr<ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override;
  // One session of every nested workflow, each with the same options and
  // features.
  std::unique_ptr<ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const ForensicFeaturesPtr& forensic_features = nullptr) const override;

 private:
  std::shared_ptr<const ZoneMultiSequenceResources> resources_;
};

class ZoneMultiSequenceSession : public ZoneProcessingWorkflowSession {
 public:
  ZoneMultiSequenceSession(const qz::fpw::SessionOptionsPtr& options, const ForensicFeaturesPtr& forensic_features,
                           std::shared_ptr<const ZoneMultiSequenceResources> resources);
  ~ZoneMultiSequenceSession() override;

  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  // The nested sessions' five-argument ProcessCroppedZone, in order, with
  // exactly these arguments; an exception ends the call at once.
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentZoneConfiguration>& zone,
                          FrameContainer& image, qz::ocr::ConfidenceInfo& confidence,
                          qz::tplfinder::Template& tpl) override;
  std::set<std::string> GetZoneSupportedFields() const override;

 private:
  std::shared_ptr<const ZoneMultiSequenceResources> resources_;
  std::vector<std::unique_ptr<ZoneProcessingWorkflowSession>> sessions_;
};

}  // namespace qz::zpw

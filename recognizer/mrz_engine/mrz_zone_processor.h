#pragma once
// The "mrz" zone workflow: reads the machine-readable zone of a document zone
// with the segmenting MRZ engine (MrzInternalEngine), optionally located first
// by an MRZ search template finder and tried a second time turned by 180
// degrees; or lets a second zone workflow (the common zone processor)
// recognise the MRZ the engine located. It cuts field images when asked to,
// decides whether "mrz_status" is reported (session option
// "allowedToHaveMrzReject" = "true") and records its step in the zone's
// confidence trail.
//
// Settings: "engine_settings_path" (required, bundle path of the engine
// settings file; one engine per path for the whole bundle),
// "supported_document_types" (required: "mrz.mrp", "mrz.td1", ...),
// "perform_rotation", "perform_mrz_search" (with "mrz_search_tplfinder", a
// finder file, and "check_tplfinder_has_result"), "common_zone_processor" (a
// workflow object or file), "extract_field_images". Errors:
// std::runtime_error "MrzZoneProcessor: failed to configure
// MrzInternalEngine: <message>".
//
// The workflow is immutable; sessions hold the engine by shared ownership and
// may run in parallel.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/lazy_object.h"
#include "recognizer/mrz_engine/mrz_internal_engine.h"
#include "zpw/zone_processing_workflow.h"

namespace tolvex_internal {

class MrzZoneProcessor final : public qz::zpw::ZoneProcessingWorkflow {
 public:
  MrzZoneProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "mrz"; }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const override;
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const qz::zpw::ForensicFeaturesPtr& forensic_features) const override;

 private:
  // Shared with the sessions, which may outlive the workflow.
  std::shared_ptr<qz::arch::LazyComponent<MrzInternalEngine>> engine_;
  std::vector<std::string> supported_document_types_;
  bool extract_field_images_ = false;
  bool perform_rotation_ = false;
  bool perform_mrz_search_ = false;
  bool check_tplfinder_has_result_ = false;
  std::shared_ptr<qz::tplfinder::TplFinderEngineInteface> mrz_search_tplfinder_;
  std::shared_ptr<qz::zpw::ZoneProcessingWorkflow> common_zone_processor_;
};

class MrzZoneProcessorSession final : public qz::zpw::ZoneProcessingWorkflowSession {
 public:
  MrzZoneProcessorSession(const qz::fpw::SessionOptionsPtr& options, bool extract_field_images, bool perform_rotation,
                          bool perform_mrz_search, bool check_tplfinder_has_result,
                          std::shared_ptr<qz::arch::LazyComponent<MrzInternalEngine>> engine,
                          std::set<std::string> document_types,
                          std::shared_ptr<qz::tplfinder::TplFinderSession> search_session,
                          std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> common_session);
  ~MrzZoneProcessorSession() override;

  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields,
                          const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>& zone,
                          qz::zpw::FrameContainer& overlays, qz::ocr::ConfidenceInfo& confidence,
                          qz::tplfinder::Template& tmpl, const qz::zpw::RoiExtractorInfo& roi) override;
  // Throws "Default ProcessCroppedZone is not implemented for MrzZoneProcessorSession".
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields,
                          const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>& zone,
                          qz::zpw::FrameContainer& overlays, qz::ocr::ConfidenceInfo& confidence,
                          qz::tplfinder::Template& tmpl) override;
  std::set<std::string> GetZoneSupportedFields() const override;
  bool MultithreadingEnabled() const { return enable_multithreading_; }

 private:
  bool extract_field_images_;
  bool perform_rotation_;
  bool perform_mrz_search_;
  bool check_tplfinder_has_result_;
  std::shared_ptr<qz::arch::LazyComponent<MrzInternalEngine>> engine_;
  std::set<std::string> document_types_;
  std::shared_ptr<qz::tplfinder::TplFinderSession> search_session_;
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> common_session_;
  bool enable_multithreading_ = true;
};

// Registers the "mrz" zone workflow (DECISIONS 14: called at start-up).
void RegisterMrzEngineComponents();

}  // namespace tolvex_internal

// The engine as the bundle's component cache creates it, one per settings file.
template <>
std::shared_ptr<tolvex_internal::MrzInternalEngine> qz::arch::CreateComponent<tolvex_internal::MrzInternalEngine>(
    const qz::arch::FilePath& file);

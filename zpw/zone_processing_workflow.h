#pragma once
// The interface of every zone workflow and of its sessions. A workflow is the
// configured, shareable processor of a zone (immutable once built, shared by
// zones that name the same bundle path); a session is its state within one
// recognition session. The document recognizer fills the zone's
// RoiExtractorInfo and calls Process for every frame: the session base cuts
// each band of the zone out of the frame, runs the zone checks, hands the
// band to the concrete session's ProcessCroppedZone and merges the fields it
// returns into template coordinates.
//
// Workflows are registered under snake_case keys and built from a node
// {"mclass": "ZoneProcessingWorkflow", "type": <key>, "settings": {...}}:
//
//   qz::arch::CreateRegistered<qz::zpw::ZoneProcessingWorkflow>(key, settings, path)
//   qz::arch::CreateFromConfig<qz::zpw::ZoneProcessingWorkflow>(node, path)
//   qz::arch::CreateFromConfigFile<qz::zpw::ZoneProcessingWorkflow>(file)
//   path.GetComponent<qz::zpw::ZoneProcessingWorkflow>()   (one per bundle path)
//
// "mclass" is required: "Trying to configure ZoneProcessingWorkflow <type>
// without specified \"mclass\"", "Trying to configure ZoneProcessingWorkflow
// with a config of mclass <mclass>", "ZoneProcessingWorkflow <key> is not
// registered".
//
// A concrete session implements the five-argument ProcessCroppedZone, or
// overrides the six-argument one when it needs the zone geometry (its
// five-argument form then throws std::runtime_error "Default
// ProcessCroppedZone is not implemented for <SessionClass>"). Derived
// sessions bring both overloads into scope with
// `using ZoneProcessingWorkflowSession::ProcessCroppedZone;`.
//
// Session options read here (only the exact value "true" switches on):
// "enableMultiThreading" (on when absent): band warps run in two parts in
// parallel; "enableForensics" (off when absent): the zone checks run.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "common/projective_transform.h"
#include "fpw/field_processing_workflow.h"
#include "fpw/physical_field.h"
#include "piximg/pix_img.h"
#include "tplfinder/forensic_template_features.h"
#include "tplfinder/tplfinder_result.h"
#include "zpw/document_zone_configuration.h"
#include "zpw/roi_extractor_info.h"

namespace qz::zpw {

class ZoneProcessingWorkflowSession;

// Named quadrangles a session reports to the recognizer after each Process.
using ZoneFeedback = std::map<std::string, MinQuad2d>;

using ForensicFeaturesPtr = std::shared_ptr<const qz::tplfinder::ForensicTemplateFeatures>;

class ZoneProcessingWorkflow {
 public:
  virtual ~ZoneProcessingWorkflow() = default;

  // The class's registry key.
  virtual std::string GetName() const = 0;
  // A new, independent instance of the receiver's class.
  virtual std::unique_ptr<ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                         const qz::arch::FilePath& path) const = 0;
  // A session sharing the workflow's resources and keeping the options; the
  // template's forensic features (may be null) travel beside them for the
  // workflows that read them.
  virtual std::unique_ptr<ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const ForensicFeaturesPtr& forensic_features = nullptr) const = 0;
};

class ZoneProcessingWorkflowSession {
 public:
  // Keeps the options and the features; no feedback, identity feedback
  // transform.
  explicit ZoneProcessingWorkflowSession(const qz::fpw::SessionOptionsPtr& options,
                                         ForensicFeaturesPtr forensic_features = nullptr);
  virtual ~ZoneProcessingWorkflowSession();
  ZoneProcessingWorkflowSession(const ZoneProcessingWorkflowSession&) = delete;
  ZoneProcessingWorkflowSession& operator=(const ZoneProcessingWorkflowSession&) = delete;

  // The zone pipeline, band by band: cut the band out of `frame` (or hand the
  // whole frame over in "use_source_image" mode), run the checks, call
  // ProcessCroppedZone, and merge the returned fields into `fields` with
  // their quadrangles in template coordinates (rounded half away from zero)
  // and the template transform attached; the first band's field of a name
  // wins. A band whose lead overlay cannot be produced contributes nothing.
  // `tpl` may be changed by the workflow (its confirmed flag). Errors of the
  // extraction, the checks, the workflow and the merge end the zone; fields
  // of earlier bands stay in `fields`.
  virtual void Process(qz::fpw::PhysicalFieldMap& fields, FrameContainer& frame, const RoiExtractorInfo& roi,
                       const std::unique_ptr<DocumentZoneConfiguration>& zone, qz::tplfinder::Template& tpl);
  // Forwards to the five-argument form.
  virtual void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields,
                                  const std::unique_ptr<DocumentZoneConfiguration>& zone, FrameContainer& image,
                                  qz::ocr::ConfidenceInfo& confidence, qz::tplfinder::Template& tpl,
                                  const RoiExtractorInfo& roi);
  // Fills `fields` (empty or holding what earlier workflows of a chain left)
  // with the fields found in the zone image (the lead overlay of `image`),
  // quadrangles in its pixels. A band is rejected by appending a confidence
  // entry whose cumulative confidence is below 1e-8.
  virtual void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields,
                                  const std::unique_ptr<DocumentZoneConfiguration>& zone, FrameContainer& image,
                                  qz::ocr::ConfidenceInfo& confidence, qz::tplfinder::Template& tpl) = 0;
  // The names ProcessCroppedZone may return.
  virtual std::set<std::string> GetZoneSupportedFields() const = 0;

  // A new, empty feedback record; the recognizer calls it before each frame.
  void ResetFeedback();
  // The feedback with every quadrangle mapped, in place, through the feedback
  // transform (again on every call); an empty pointer as it is.
  std::shared_ptr<ZoneFeedback> GetFeedback();
  void SetFeedbackTransform(const qz::geo::ProjectiveTransformD& transform) { feedback_transform_ = transform; }
  const qz::geo::ProjectiveTransformD& GetFeedbackTransform() const { return feedback_transform_; }

  const qz::fpw::SessionOptionsPtr& GetOptions() const { return options_; }
  const ForensicFeaturesPtr& GetForensicFeatures() const { return forensic_features_; }

 protected:
  // Validates and merges one band's fields (`local`, moved out) into
  // `fields`: false when the band was rejected through `confidence` or its
  // geometry is degenerate, true otherwise. A key outside
  // GetZoneSupportedFields() is std::runtime_error
  // "ZoneProcessingWorkflowSession::ProcessZone: returned field '<key>\"
  // which is not present in GetZoneSupportedFields()". Non-empty verdicts
  // become the attributes "finger_is_found", "zone_is_valid" and
  // "hlt_is_found" of every merged field.
  bool ProcessZone(qz::fpw::PhysicalFieldMap& local, qz::fpw::PhysicalFieldMap& fields, FrameContainer& image,
                   const RoiExtractorInfo& roi, const std::string& zone_name, int band_index,
                   const qz::ocr::ConfidenceInfo& confidence, const std::unique_ptr<DocumentZoneConfiguration>& zone,
                   const std::string& highlight_verdict, const std::string& finger_verdict,
                   const std::string& validity_verdict);

  // The zone checks. Each writes "true", "false", or leaves the verdict empty
  // when the check is off (it is off unless "enableForensics" is "true").
  // Validity: "true" when the share of the band inside the frame exceeds
  // "validity_fraction" (> 0 switches it on). Skipped when the band cannot
  // produce its validity mask.
  void CheckValidityZone_(std::string& verdict, FrameContainer& band,
                          const std::unique_ptr<DocumentZoneConfiguration>& zone) const;
  // Fingers on the whole band: "true" when the share of finger pixels (200
  // and above in the finger detector overlay) exceeds "finger_fraction"; on
  // when "output_finger_field_name" is set and the band has the overlay.
  // `finger_mask` receives the 0/255 finger mask (the caller frees it).
  void CheckFingerInZone_(std::string& verdict, PixImg& finger_mask, FrameContainer& band,
                          const std::unique_ptr<DocumentZoneConfiguration>& zone) const;
  // Glare: "true" when the share of highlight (255 for "core", 127 and above
  // for "full", inside the frame) exceeds "acceptable_highlight_fraction";
  // "false" without looking when the template's "brt_off_scale" is "true".
  void CheckHighlightInZone_(std::string& verdict, FrameContainer& band,
                             const std::unique_ptr<DocumentZoneConfiguration>& zone,
                             const qz::tplfinder::Template& tpl) const;
  // Turns a "true" finger verdict into "false" when the finger lies outside
  // the dilated boxes of every text and image field (with at least
  // "min_field_count" of them, and "min_field_count" not 0).
  void CheckFingerInFields_(std::string& verdict, const PixImg& finger_mask, FrameContainer& band,
                            const std::unique_ptr<DocumentZoneConfiguration>& zone,
                            const qz::fpw::PhysicalFieldMap& fields) const;

  bool IsMultithreadingEnabled() const;
  bool IsForensicsEnabled() const;

  std::shared_ptr<ZoneFeedback> feedback_;
  qz::geo::ProjectiveTransformD feedback_transform_;

 private:
  qz::fpw::SessionOptionsPtr options_;
  ForensicFeaturesPtr forensic_features_;
};

}  // namespace qz::zpw

template <>
struct qz::arch::ComponentInterface<qz::zpw::ZoneProcessingWorkflow> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "ZoneProcessingWorkflow";
};

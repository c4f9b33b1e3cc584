#pragma once
// "deshearer": straightens the slanted text of a group of fields with one
// common slant. A deshearer engine estimates the shear of every listed field
// (grey, or channel 0 with "red_channel", without its paddings); the group's
// shear is the mean of the fields that slant by at least about 5 degrees,
// when at least "min_fields_count" of them do, else 0 (also for a minimum of
// 0 or less with no slanted field: never the mean of nothing). Every listed
// field present is then straightened with that one shear, paddings
// included, and its shearness set to it.
//
// The straightened pixels replace the lead overlay's own pixels. A lead
// overlay that is a view of another image's pixels is never written: the
// straightened image becomes the field's working overlay instead.
//
// Settings: "group_name", "min_fields_count", "input_fields" (required),
// "red_channel" (false), "deshearer" (required: bundle path of the engine's
// configuration, relative to the processor's path; one engine per path in
// the bundle, loaded at construction unless the bundle loads lazily, then at
// the first session). Session option "enableMultiThreading" (on unless
// present and not exactly "true").
//
// Failures: the call-failure texts of the image core (a field whose paddings
// leave no row fails at its region), "Failed to allocate grayscale field
// image", "Failed to grayscale field image", "failed to normalize image line
// using deshearer engine" (the engines straighten 8-bit images only),
// "Failed to copy image"; the engine's errors pass through. A failure while
// estimating changes no field; one while straightening leaves the fields
// straightened before it changed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arch/lazy_object.h"
#include "fpw/field_group_processing_workflow.h"
#include "text/deshearer.h"
#include "text/deshearer_engine.h"

namespace tolvex_internal {

class DeshearerFieldGroupProcessor final : public FieldGroupProcessingWorkflow {
 public:
  DeshearerFieldGroupProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "deshearer"; }
  // Loads the engine on first need; its loading errors pass through.
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override;
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

  bool IsEngineLoaded() const { return engine_.IsLoaded(); }

 private:
  std::string group_name_;
  std::vector<std::string> input_fields_;
  std::int32_t min_fields_count_ = 0;
  bool red_channel_ = false;
  mutable qz::arch::LazyComponent<qz::ocr::DeshearerEngine> engine_;
};

class DeshearerFieldGroupProcessorSession final : public FieldGroupProcessingWorkflowSession {
 public:
  DeshearerFieldGroupProcessorSession(std::shared_ptr<qz::css::CommonSessionSettings> settings,
                                      std::string group_name, std::vector<std::string> input_fields,
                                      std::int32_t min_fields_count, bool red_channel,
                                      std::shared_ptr<qz::ocr::DeshearerEngine> engine);

  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) override;

  // The session's statistics: estimates of earlier calls keep counting.
  const qz::ocr::Deshearer& GetDeshearer() const { return *deshearer_; }

 private:
  std::string group_name_;
  std::vector<std::string> input_fields_;
  std::int32_t min_fields_count_;
  bool red_channel_;
  std::shared_ptr<qz::ocr::Deshearer> deshearer_;
};

}  // namespace tolvex_internal

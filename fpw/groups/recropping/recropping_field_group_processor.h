#pragma once
// "recropping": marked fields of a group cut out of the group image again,
// with margins of their own. A listed field is marked when its OCR attribute
// "attrib_checked" has exactly the value "attrib_val". For such a field the
// vertical paddings it was cut with come off its quadrangle, the quadrangle
// grows by the four gaps (along its own sides), is carried into the group
// image by the field's transform, and a new field image is cut there: at the
// field's physical size when the template has one ("size_mm" of its
// description and "size" in pixels, with the field's ppmm and scale), else
// at the quadrangle's mean side lengths times the field's scale; background
// white. The new image becomes the field's working overlay, its paddings 0.
// All gaps 0: nothing is touched.
//
// Settings (all required): "group_name" (kept), "input_fields" [names, in
// processing order], "attrib_checked", "attrib_val", "gap_left",
// "gap_right", "gap_top", "gap_bot" (integers, quadrangle units).
//
// Failures leave the failing field as it was (fields processed before keep
// their changes): the image core's call-failure text for a field image whose
// paddings leave no strip; std::out_of_range "map::at"
// for a name that is not a field of the template; std::runtime_error
// "RecroppingFieldGroupProcessorSession: ..." for gaps that move a corner
// outside the int range, a transform that carries a corner outside the
// plane, and an output image whose width or height is below 1 or above 25000
// (checked before anything is allocated).
// A side of length 0 moves no corner along it, and a template without a
// pixel size takes the quadrangle's size.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fpw/field_group_processing_workflow.h"

namespace tolvex_internal {

struct RecroppingSettings {
  std::string group_name;
  std::vector<std::string> input_fields;
  std::string attrib_checked;
  std::string attrib_val;
  std::int32_t gap_left = 0;
  std::int32_t gap_right = 0;
  std::int32_t gap_top = 0;
  std::int32_t gap_bot = 0;
};

class RecroppingFieldGroupProcessor final : public FieldGroupProcessingWorkflow {
 public:
  RecroppingFieldGroupProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "recropping"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override;
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

  const RecroppingSettings& GetSettings() const { return settings_; }

 private:
  RecroppingSettings settings_;
};

class RecroppingFieldGroupProcessorSession final : public FieldGroupProcessingWorkflowSession {
 public:
  RecroppingFieldGroupProcessorSession(std::shared_ptr<qz::css::CommonSessionSettings> settings,
                                       const RecroppingSettings& recropping);

  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) override;

  // Top corners down by the fraction p of their sides, bottom corners up by
  // q (each product truncated toward zero).
  static void ShrinkQuadrangle(qz::fpw::FieldQuad& quad, double p, double q);
  // Every corner out along the two sides that meet at it by the gaps
  // (trunc(difference x gap / side length) per axis; no move along a side of
  // length 0). std::runtime_error when a corner leaves the int range.
  void ExpandQuadrangleByGaps(qz::fpw::FieldQuad& quad) const;

 private:
  RecroppingSettings recropping_;
};

}  // namespace tolvex_internal

#pragma once
// "common": cleans the zone with a fixed sequence of optional steps, removes
// its skew with a deskewer engine when one is configured, cuts the image into
// text-line bands by row projections and each band into fields by column
// projections, and matches the bands against the layout (layout_matching.h).
//
//   {"processing": {...} | "file.json", "settings": {...} | "file.json",
//    "deskewer_engine": "file.json" | {...}, "network": {"recognizer_path": ...},
//    "may_empty": false, "set_empty_fields": true, "layout": [...]}
//
// Processing keys: "use_rgb_channel", "use_inversion", "use_blink_removing",
// "blink_removing_percent", "use_background_closing", "background_closing_wx",
// "background_closing_wy", "use_morphology_open", "morphology_open_wx",
// "morphology_open_wy", "use_morphology_close", "morphology_close_wx",
// "morphology_close_wy", "use_autocontrast", "autocontrast_satur_black",
// "autocontrast_satur_white", "use_saturation", "use_angle_detector",
// "use_line_cut", "use_second_pass", "gamma_level", "threshold_additional".
// Line keys ("settings"): "max_v_size", "min_v_size", "min_h_size",
// "min_h_gap", "min_field_length", "max_field_length", "step_x", "step_y",
// "indent_l", "indent_r". The network's recognizer is loaded and checked
// but the projection finder serves every line.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/deskewer_engine.h"
#include "text/image_preprocessing.h"
#include "text/vertical_segmentator.h"
#include "text/vsg/layout.h"
#include "text/vsg/layout_matching.h"

struct MinCharRecognizer;
struct MinCharRecogSession;

namespace vsg {

class CommonVerticalSegmentator final : public VerticalSegmentator {
 public:
  CommonVerticalSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath& dir);
  ~CommonVerticalSegmentator() override;
  CommonVerticalSegmentator(const CommonVerticalSegmentator&) = delete;
  CommonVerticalSegmentator& operator=(const CommonVerticalSegmentator&) = delete;

  std::string GetName() const override { return "common"; }
  std::map<std::string, FieldData> Process(const PixImg& zone_image, float& confidence,
                                           const std::string& zone_name) const override;
  std::set<std::string> GetSupportedFields() const override { return LayoutFieldNames(layout_); }
  std::unique_ptr<VerticalSegmentator> Create(const qz::yajl::Node& settings,
                                              const qz::arch::FilePath& dir) const override;

  // The bands of a processed (one-channel) image with ink at or below
  // threshold, and their fields; exposed for tests.
  std::vector<DetectedLine> FindLines(const PixImg& image, int threshold) const;
  void FindFields(std::vector<DetectedLine>& lines, const PixImg& image, int threshold) const;

 private:
  struct LineSettings {
    int max_v_size = 0, min_v_size = 0, min_h_size = 0, min_h_gap = 0, min_field_length = 0, max_field_length = 0;
    int step_x = 0, step_y = 0, indent_l = 0, indent_r = 0;
  };

  void ReadProcessing(const qz::yajl::Node& node);
  // The processing image, threshold and skew angle of a zone.
  int Preprocess(PixImg& processed, const PixImg& zone, int& threshold, float& angle) const;
  int GammaThreshold(PixImg& processed, int& threshold) const;

  std::shared_ptr<qz::deskewer::DeskewerEngine> deskewer_;
  LineSettings line_;
  int use_rgb_channel_ = -1;
  bool use_inversion_ = false, use_blink_removing_ = false, use_background_closing_ = false;
  float blink_removing_percent_ = 0.0f;
  int background_closing_wx_ = 0, background_closing_wy_ = 0;
  bool use_morphology_open_ = false, use_morphology_close_ = false;
  int morphology_open_wx_ = 0, morphology_open_wy_ = 0, morphology_close_wx_ = 0, morphology_close_wy_ = 0;
  bool use_autocontrast_ = false;
  float autocontrast_satur_black_ = 0.0f, autocontrast_satur_white_ = 0.0f;
  bool use_saturation_ = false, use_angle_detector_ = false, use_line_cut_ = true, use_second_pass_ = false;
  float gamma_level_ = 1.0f, threshold_additional_ = 0.0f;
  std::string recognizer_path_;
  std::vector<LayoutLine> layout_;
  MinCharRecognizer* recognizer_ = nullptr;
  MinCharRecogSession* session_ = nullptr;
  bool may_empty_ = false, set_empty_fields_ = true;
  float angle_threshold_ = 0.01f;
  // The cleaning steps in their order, made once from the flags.
  std::vector<std::unique_ptr<qz::text::ProcessingStep>> steps_;
};

}  // namespace vsg

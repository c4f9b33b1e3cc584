#pragma once
// The configurable preprocessing chain of zones and fields: a sequence of
// image steps that turns an 8-bit image of any channel count into a cleaned
// one-channel image, and reports the angle an angle-detection step turned it
// by and the Otsu threshold of the result.
//
//   {"settings": {"use_rgb_channel": -1, "use_angle_detector": false, "threshold_additional": 0.0},
//    "processing_steps": [{"type": "morphology_open", "settings": {"morphology_open_wx": 1, "morphology_open_wy": 1}},
//                         {"type": "invert"}]}
//
// Step types: "blink_removing", "background_closing", "morphology_open",
// "morphology_close", "autocontrast", "cardreader_processing", "line_eraser",
// "saturation", "invert", "angle_detection", "background_quantile",
// "stat_text_remover", "nn_img_processing", "txtdet_processing"
// (text/preproc/classical_steps.h, text/preproc/angle_detector.h,
// text/preproc/nn_image_processing.h, text/preproc/txtdet_processing.h). An
// unknown "type" is skipped.
//
// A chain is immutable after construction; Process is const and may run on
// several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::text {

struct ImagePreprocessingData {
  float angle = 0.0f;          // radians an angle-detection step rotated by; 0 without one
  std::int32_t threshold = 0;  // Otsu level of the result times (1 + threshold_additional), in [0, 255]
};

// One step: dst (allocated, one-channel 8-bit, src's size, pixels left over)
// receives the result for src (one-channel 8-bit). 0 or a negative
// image-core code, never positive.
class ProcessingStep {
 public:
  virtual ~ProcessingStep() = default;
  virtual int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const = 0;
  // The step's type key as configured.
  virtual std::string GetName() const = 0;
};

class ImagePreprocessing {
 public:
  // path: the bundle file holding node, against which steps resolve the
  // components they load. Node errors (a missing "processing_steps", a
  // missing required step setting) pass through; "threshold_additional"
  // must be finite and at least -1 (std::runtime_error
  // "ImagePreprocessing: \"threshold_additional\" is out of range").
  ImagePreprocessing(const qz::yajl::Node& node, const qz::arch::FilePath& path);
  ~ImagePreprocessing();
  ImagePreprocessing(const ImagePreprocessing&) = delete;
  ImagePreprocessing& operator=(const ImagePreprocessing&) = delete;

  // src: allocated 8-bit, any channels (std::invalid_argument
  // "ImagePreprocessing: src_image is invalid" otherwise); dst: allocated
  // one-channel 8-bit of src's size. 0, or the first negative code of a step
  // or of the chain's own calls, dst and threshold then unchanged. zone_name
  // only labels diagnostics.
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data, const std::string& zone_name) const;

  const std::vector<std::unique_ptr<ProcessingStep>>& GetSteps() const { return steps_; }
  bool UsesAngleDetector() const { return use_angle_detector_; }

 private:
  bool use_angle_detector_ = false;
  std::int32_t use_rgb_channel_ = -1;
  float threshold_additional_ = 0.0f;
  std::vector<std::unique_ptr<ProcessingStep>> steps_;
};

}  // namespace qz::text

#pragma once
// "txtdet_processing": runs a text detector over the image and replaces the
// image by a synthetic one, white with a black bar one pixel wide at every
// point of every detected line's centre, spanning the text height there, so
// that a line splitter after it sees clean lines. With no line detected the
// image passes unchanged.
//
// Settings: "txtdet_cfg" (string, required) the detector's configuration
// file, relative to the chain's file (":/" from the bundle root);
// "scale_x", "scale_y" (1.0; in (0, 16]) the detector runs on the image
// resampled by these factors, and its points are divided by them.
//
// The detector is the bundle's shared component at that path, loaded at
// construction unless the bundle prefers lazy loading, else on the first
// Process (under a lock; a failed load is tried again on the next call).

#include <memory>
#include <string>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "text/image_preprocessing.h"
#include "text/text_detector.h"

namespace qz::text {

class TxtdetProcessing final : public ProcessingStep {
 public:
  // Node errors for a missing or non-string "txtdet_cfg"; std::runtime_error
  // "TxtdetProcessing: \"scale_x\" is out of range" (or "scale_y"); a load
  // at construction that fails: "Failed to load component from path
  // \"<path>\" : <reason>".
  TxtdetProcessing(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  // A detector that returns a negative code: std::runtime_error
  // "TxtdetProcessing: failed to run txtdet"; the detector's own exceptions
  // and a failed lazy load pass through. A point whose bar cannot be drawn
  // (zero height, outside the image) ends the step with CONTRACT_VIOLATION,
  // the bars drawn before it kept.
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "txtdet_processing"; }

  const qz::arch::FilePath& GetDetectorPath() const { return detector_.GetPath(); }
  bool IsDetectorLoaded() const { return detector_.IsLoaded(); }

 private:
  // Loading on first use is the only change a const Process makes.
  mutable qz::arch::LazyComponent<qz::txtdet::TextDetector> detector_;
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
};

}  // namespace qz::text

#pragma once
// Tells in which of a few orientations the text of an image region stands, so
// that the caller can turn the region upright: a classification network runs
// over the region and the angle that the configuration assigns to the winning
// class is the answer.
//
// The configuration file (JSON, at the constructor's path):
//   "laapl_input_size" [width, height], both >= 1: the network's input size;
//   "layer_applier" {...}: the network, relative paths against the file's
//   folder;
//   "laapl_out_channel_transtalion" {"<channel>": <angle in degrees>, ...}.
//
// Estimators are immutable once built; estimation is const and may run on
// several threads at once.

#include <cstdint>
#include <memory>

#include "arch/file_path.h"
#include "piximg/pix_img.h"

namespace qz::txtdet {

class TextOrientationEstimator {
 public:
  // Loads the configuration. "laapl_input_size" with other than two positive
  // elements: std::invalid_argument "TextOrientationEstimator:
  // laapl_input_size node must contain 2 positive integers (width, height)";
  // read and node errors pass through. Until the network applier is part of
  // the engine, a configuration is refused at its "layer_applier" with
  // std::runtime_error "TextOrientationEstimator: no network applier to run
  // \"layer_applier\"".
  explicit TextOrientationEstimator(const qz::arch::FilePath& path);
  virtual ~TextOrientationEstimator();
  TextOrientationEstimator(const TextOrientationEstimator&) = delete;
  TextOrientationEstimator& operator=(const TextOrientationEstimator&) = delete;

  MinSize GetInputSize() const { return input_size_; }

  // Writes the orientation of the text of image (8-bit, 1 or 3 channels) in
  // degrees and, when confidence is not null, the winner's confidence.
  // Failures throw and leave both outputs unchanged.
  virtual void EstimateTextOrientation(std::int32_t& angle, const PixImg& image, double* confidence) const;

 protected:
  // For estimators that bring their own model.
  explicit TextOrientationEstimator(const MinSize& input_size) : input_size_(input_size) {}

 private:
  MinSize input_size_{};
};

std::unique_ptr<TextOrientationEstimator> CreateTextOrientationEstimator(const qz::arch::FilePath& path);

}  // namespace qz::txtdet

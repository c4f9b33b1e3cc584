#pragma once
// Grid feature engines: a window of an image becomes a fixed grid of feature
// values, the input vector of the character recognizer's network. The
// one-channel engine (FeatureComputingEngine_GV) reduces the bound image to
// the mean of its channels, the three-channel engine
// (FeatureComputingEngine_CV) keeps three channels. Engines are immutable and
// shared; each recognition session has a session of its own that holds the
// bound image.

#include <cstdint>
#include <memory>
#include <vector>

#include "nn/perceptron/recognizer.pb.h"
#include "piximg/pix_img.h"

class FeatureComputingSessionInterface {
 public:
  virtual ~FeatureComputingSessionInterface() = default;
  // Binds a float image: the session keeps a private copy, reduced to the
  // engine's channels and smoothed with the engine's sigmas. -1 for an image
  // without pixels or not of float samples; -4 when the copy cannot be had;
  // the image core's codes.
  virtual int SetImage(const PixImg& image) = 0;
  // The window's grid_width x grid_height x channels features: layout 0 cell
  // by cell with all channels of a cell together, layout 1 one whole grid per
  // channel. -3 for another layout; -1 for a window outside the bound image
  // (or none bound); the image core's codes. The output is written only by a
  // call that returns 0.
  virtual int ComputeFeatures(const MinRect& window, std::vector<float>& features, int layout) = 0;
  // The window's features into a caller-allocated one-channel float image of
  // width x height (one-channel engine; the three-channel engine gives -3).
  virtual int ComputeFeaturesImage(const MinRect& window, PixImg& destination, int width, int height) = 0;
};

class FeatureComputingEngineInterface {
 public:
  virtual ~FeatureComputingEngineInterface() = default;
  // The window grown on every side by the smoothing margin, trunc(3 sigma + 0.5).
  virtual MinRect GetWindowWithMargin(const MinRect& window) const = 0;
  // A header without pixels: grid width, grid height, the engine's channels, float.
  virtual PixImg GetFeaturesPrototype() const = 0;
  virtual std::unique_ptr<FeatureComputingSessionInterface> CreateSession() const = 0;
};

// The engine of a model's feature extractor: none for an engine type other
// than GREY_GRID and COLOUR_GRID, a missing grid size or smoothing sigma, a
// grid size that is not positive, or a grid of more than 2^22 values.
std::unique_ptr<FeatureComputingEngineInterface> CreateFeatureEngine(
    const pb::Recognizer_FeatureExtractor& settings);

// The pieces of the engines' algorithms that tests check on their own.
namespace grid_features {

// dst(x, y) = src(sx, sy) with sx = trunc((x + 0.5) Ws / Wd + 0.5) - 1 (and sy
// alike), all channels; both allocated, of one format, src at least as large.
int SampleToGrid(PixImg& dst, const PixImg& src);
// The source centred on a canvas of its height and width trunc(Hs r + 0.5)
// (cropped when narrower), the rest of the canvas the fill pixel, then
// sampled to dst.
int FitToAspectAndSample(PixImg& dst, const PixImg& src, const float* fill_pixel, float ratio);
// The median of the ring of width `border` around a one-channel float image
// (the value at count / 2 of the sorted ring), or of all its values (at
// (count + 1) / 2, the last one at most) when the ring would not fit.
float GetBorderMedian(const PixImg& image, int border);
// Stretches the contrast of a one-channel float window whose brightest 40 %
// (below level 255) lie above level 29: those pixels become 1.0, the others
// 0.7 v + 0.3.
void StretchContrast(PixImg& window);

}  // namespace grid_features

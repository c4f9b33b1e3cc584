#include <cstring>

#include "nn/charrec/feature_engine.h"
#include "piximg/copy.h"
#include "piximg/interleave.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"
#include "piximg/warp_support.h"

namespace {

using pb::Recognizer_FeatureExtractor;

// Width over height of the canvas a window is fitted to in the fit-aspect mode.
constexpr float kFitAspectRatio = 43.0f / 31.0f;

// The most feature values an engine computes per window. Far beyond any
// character network's input; a model that asks for more is refused rather
// than making every window allocate and sort gigabytes.
constexpr std::int64_t kMaxFeatures = std::int64_t{1} << 22;

struct GridSettings {
  int grid_width = 0;
  int grid_height = 0;
  float sigma_x = 0.0f;
  float sigma_y = 0.0f;
  int border_margin = 0;
  int mode = Recognizer_FeatureExtractor::GRID_SAMPLE;
  int channels = 1;
  PixImg prototype{};
};

// Gaussian smoothing of a bound image or window. No smoothing is asked for
// with both sigmas 0; the float Gaussian of the image core is not available
// to this module, so other sigmas are refused as not implemented.
int Smooth(PixImg&, const GridSettings& settings) {
  return settings.sigma_x > 0.0f || settings.sigma_y > 0.0f ? -3 : 0;
}

class GridSession final : public FeatureComputingSessionInterface {
 public:
  explicit GridSession(const GridSettings& settings) : settings_(settings) {}

  int SetImage(const PixImg& image) override {
    piximg::FreeImage(stored_.get());
    stored_.get() = PixImg{};
    if (piximg::AssureImageIsAllocated(image) != 0 || image.scalar_type != TYP_REAL32) return -1;
    PixImg copy{};
    if (piximg::CloneDimensionedPrototype(copy, image, settings_.channels) < 0) return -4;
    piximg::ImageGuard guard(copy);
    const int result = settings_.channels == 1 ? ReduceImageChannels(&guard.get(), &image, COOP_AVE)
                                               : LinTransformImage(&guard.get(), &image, 1.0, 0.0);
    if (result < 0) return result;
    const int smoothed = Smooth(guard.get(), settings_);
    if (smoothed < 0) return smoothed;
    std::swap(stored_.get(), guard.get());
    return 0;
  }

  int ComputeFeatures(const MinRect& window, std::vector<float>& features, int layout) override {
    if (layout != 0 && layout != 1) return -3;
    piximg::ImageGuard grid;
    if (piximg::CloneRetypifiedPrototype(grid.get(), settings_.prototype, TYP_REAL32) < 0) return -4;
    int result = BringToGrid(window, grid.get());
    if (result < 0) return result;
    result = SubtractBorderMedian(grid.get());
    if (result < 0) return result;
    const PixImg& g = grid.get();
    if (piximg::AssureImageIsAllocated(g) != 0) return -1;
    if (g.scalar_type != TYP_REAL32) return -3;
    const std::size_t cells = static_cast<std::size_t>(g.width) * g.height;
    const std::size_t channels = static_cast<std::size_t>(g.channels);
    features.resize(cells * channels);
    for (int y = 0; y < g.height; ++y) {
      const float* row = piximg::GetLine<float>(g, y);
      const std::size_t cell0 = static_cast<std::size_t>(y) * g.width;
      if (layout == 0) {
        std::memcpy(features.data() + cell0 * channels, row, static_cast<std::size_t>(g.width) * channels * 4);
      } else {
        for (int x = 0; x < g.width; ++x) {
          for (std::size_t c = 0; c < channels; ++c) features[c * cells + cell0 + x] = row[x * channels + c];
        }
      }
    }
    return 0;
  }

  int ComputeFeaturesImage(const MinRect& window, PixImg& destination, int width, int height) override {
    if (settings_.channels != 1) return -3;
    if (piximg::AssureImageIsAllocated(destination) != 0) return -1;
    PixImg expected{};
    if (piximg::SetupPrototype(expected, width, height, 1, TYP_REAL32, AO_EMPTY) < 0) return -1;
    const int same = piximg::CompareImageFormats(expected, destination);
    if (same < 0) return same;
    PixImg view{};
    int result = piximg::GetRegion(view, stored_.get(), window.x, window.y, window.width, window.height);
    if (result < 0) return result;
    switch (settings_.mode) {
      case Recognizer_FeatureExtractor::GRID_SAMPLE:
        result = grid_features::SampleToGrid(destination, view);
        break;
      case Recognizer_FeatureExtractor::GRID_SCALE:
        result = piximg::Scale<real32_t, QO_PIXEL>(destination, view);
        break;
      default:
        result = FitAspect(view, destination);
        break;
    }
    if (result < 0) return result;
    return SubtractBorderMedian(destination);
  }

 private:
  // The window brought to the grid by the engine's mode.
  int BringToGrid(const MinRect& window, PixImg& grid) {
    PixImg view{};
    const int result = piximg::GetRegion(view, stored_.get(), window.x, window.y, window.width, window.height);
    if (result < 0) return result;
    switch (settings_.mode) {
      case Recognizer_FeatureExtractor::GRID_SAMPLE: {
        if (view.width >= grid.width && view.height >= grid.height) return grid_features::SampleToGrid(grid, view);
        if (settings_.channels != 1) return -1;
        // A window smaller than the grid is enlarged to it first.
        piximg::ImageGuard resized;
        int scaled = piximg::CloneResizedPrototype(resized.get(), view, grid.width, grid.height);
        if (scaled < 0) return scaled;
        scaled = piximg::Scale<real32_t, QO_PIXEL>(resized.get(), view);
        if (scaled < 0) return scaled;
        return grid_features::SampleToGrid(grid, resized.get());
      }
      case Recognizer_FeatureExtractor::GRID_SCALE:
        return piximg::Scale<real32_t, QO_PIXEL>(grid, view);
      default:
        return FitAspect(view, grid);
    }
  }

  // The fit-aspect mode works on a private copy of the window, so that the
  // features of a window never depend on earlier windows of the same image.
  int FitAspect(const PixImg& view, PixImg& grid) {
    piximg::ImageGuard copy;
    int result = piximg::ClonePrototype(copy.get(), view);
    if (result < 0) return result;
    result = piximg::Copy<real32_t>(copy.get(), view);
    if (result < 0) return result;
    if (settings_.channels == 1) grid_features::StretchContrast(copy.get());
    if (settings_.channels == 1) {
      result = Smooth(copy.get(), settings_);
      if (result < 0) return result;
    }
    const float white[3] = {1.0f, 1.0f, 1.0f};
    result = grid_features::FitToAspectAndSample(grid, copy.get(), white, kFitAspectRatio);
    if (result < 0 || settings_.channels != 1) return result;
    return LinTransformImage(&grid, &grid, 1.0 / 3.0, 0.0);
  }

  int SubtractBorderMedian(PixImg& grid) {
    if (settings_.border_margin == 0 || grid.width == 0 || grid.height == 0) return 0;
    if (settings_.channels == 1) {
      const float median = grid_features::GetBorderMedian(grid, settings_.border_margin);
      return LinTransformImage(&grid, &grid, 1.0, -static_cast<double>(median));
    }
    piximg::ImageGuard planes[3];
    PixImg* plane_pointers[3];
    for (int c = 0; c < 3; ++c) {
      if (piximg::CloneDimensionedPrototype(planes[c].get(), grid, 1) < 0) return -4;
      plane_pointers[c] = &planes[c].get();
    }
    int result = piximg::Deinterleave<real32_t>(plane_pointers, grid, 3);
    if (result < 0) return result;
    for (PixImg* plane : plane_pointers) {
      const float median = grid_features::GetBorderMedian(*plane, settings_.border_margin);
      result = LinTransformImage(plane, plane, 1.0, -static_cast<double>(median));
      if (result < 0) return result;
    }
    const PixImg* const sources[3] = {plane_pointers[0], plane_pointers[1], plane_pointers[2]};
    return piximg::Interleave<real32_t>(grid, sources, 3);
  }

  const GridSettings& settings_;
  piximg::ImageGuard stored_;
};

class GridEngine : public FeatureComputingEngineInterface {
 public:
  explicit GridEngine(const GridSettings& settings) : settings_(settings) {}

  MinRect GetWindowWithMargin(const MinRect& window) const override {
    const int mx = piximg_warp::TruncToInt32(3.0f * settings_.sigma_x + 0.5f);
    const int my = piximg_warp::TruncToInt32(3.0f * settings_.sigma_y + 0.5f);
    return MinRect{window.x - mx, window.y - my, window.width + 2 * mx, window.height + 2 * my};
  }
  PixImg GetFeaturesPrototype() const override { return settings_.prototype; }
  std::unique_ptr<FeatureComputingSessionInterface> CreateSession() const override {
    return std::make_unique<GridSession>(settings_);
  }

 private:
  GridSettings settings_;
};

// The one-channel engine: windows of the mean of the bound image's channels.
class FeatureComputingEngine_GV final : public GridEngine {
 public:
  using GridEngine::GridEngine;
};

// The three-channel engine: windows of the bound image's three channels.
class FeatureComputingEngine_CV final : public GridEngine {
 public:
  using GridEngine::GridEngine;
};

}  // namespace

std::unique_ptr<FeatureComputingEngineInterface> CreateFeatureEngine(const Recognizer_FeatureExtractor& message) {
  const int type = message.engine_type();
  if (type != Recognizer_FeatureExtractor::GREY_GRID && type != Recognizer_FeatureExtractor::COLOUR_GRID) {
    return nullptr;
  }
  if (!message.has_grid_size_x() || !message.has_grid_size_y() || !message.has_presmoothing_sigma_x() ||
      !message.has_presmoothing_sigma_y()) {
    return nullptr;
  }
  GridSettings settings;
  settings.grid_width = message.grid_size_x();
  settings.grid_height = message.grid_size_y();
  settings.sigma_x = message.presmoothing_sigma_x();
  settings.sigma_y = message.presmoothing_sigma_y();
  settings.border_margin = message.has_border_margin() ? message.border_margin() : 0;
  settings.mode = message.has_grid_mode() ? message.grid_mode() : Recognizer_FeatureExtractor::GRID_SAMPLE;
  settings.channels = type == Recognizer_FeatureExtractor::GREY_GRID ? 1 : 3;
  if (settings.grid_width < 1 || settings.grid_height < 1 ||
      std::int64_t{settings.grid_width} * settings.grid_height * settings.channels > kMaxFeatures ||
      piximg::SetupPrototype(settings.prototype, settings.grid_width, settings.grid_height, settings.channels,
                             TYP_REAL32, AO_EMPTY) < 0) {
    return nullptr;
  }
  if (settings.channels == 1) return std::make_unique<FeatureComputingEngine_GV>(settings);
  return std::make_unique<FeatureComputingEngine_CV>(settings);
}

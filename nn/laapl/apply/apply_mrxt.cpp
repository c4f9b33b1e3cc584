// Application of the character recognizer's network: the image as a planar
// feature array, the whole network, the output array as an image.

#include <limits>
#include <stdexcept>

#include "nn/laapl/internal/mrxt_session.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/record.h"

namespace qz::laapl {

namespace {

// Frees a float array when the scope ends.
class FloatArrayGuard {
 public:
  FloatArrayGuard() = default;
  ~FloatArrayGuard() { MinCharRecogFreeBuffer(&array_); }
  FloatArrayGuard(const FloatArrayGuard&) = delete;
  FloatArrayGuard& operator=(const FloatArrayGuard&) = delete;
  MinRecogFloatArray* get() { return &array_; }

 private:
  MinRecogFloatArray array_;
};

// The records of one application keep their thread counts; without
// multithreading their layers run on the calling thread.
void ClearParallel(MinRecogMLPLayersInfo* info, std::int32_t count) {
  if (info == nullptr || info->layers == nullptr || info->count != count)
    throw std::runtime_error("Failed to disable multithreading (laapl)");
  for (std::int32_t i = 0; i < count; ++i) info->layers[i].info.parallel = false;
}

}  // namespace

int LayerApplier::SetLayersParams(MinSize input_size, MinRecogMLPLayersInfo* lparams) const {
  if (lparams == nullptr || lparams->layers != nullptr || layers_info_->layers == nullptr) return -1;
  const std::int32_t count = layers_info_->count;
  lparams->layers = new MinRecogLayerInfo[static_cast<std::size_t>(count)];
  lparams->count = count;
  for (std::int32_t i = 0; i < count; ++i) lparams->layers[i] = layers_info_->layers[i];
  lparams->layers[0].info.input_width = input_size.width;
  lparams->layers[0].info.input_height = input_size.height;
  // A Hough layer restores the input size of the first Hough layer (its own
  // for a Hough layer at index 0).
  std::int32_t firstHough = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    MinRecogLayerInfo& r = lparams->layers[i];
    if (r.type != MRLT_FAST_HOUGH) continue;
    const std::int32_t j = i == 0 ? 0 : firstHough;
    if (j >= 0) {
      r.info.hough_source_width = lparams->layers[j].info.input_width;
      r.info.hough_source_height = lparams->layers[j].info.input_height;
    }
    if (firstHough < 0) firstHough = i;
  }
  return 0;
}

int LayerApplier::ApplyParallelMRXT(PixImg& dst, const PixImg& src, MinRecogMLPLayersInfo* lparams, bool interleave,
                                    MinSize* out_size, bool mt_enabled) const {
  const RecognizerFunctions& f = *recognizer_functions_;
  if (!interleave && out_size == nullptr)
    throw std::invalid_argument("LayerApplier::ApplyParallelMRXT: a planar output needs out_size");
  MrxtSession session(f, recognizer_ ? recognizer_->recognizer : nullptr,
                      "Failed to create DedIrevev recognition session (laapl)");
  piximg::ImageGuard prepared;
  const int prepareCode = PrepareInputImage(prepared.get(), src);
  const PixImg& p = prepared.get();
  if (prepareCode < 0 || f.bindFeaturesImage(session.get(), &p) < 0)
    throw std::runtime_error("Failed to bind features image (laapl)");
  FloatArrayGuard in;
  if (ImageToFeatureVector(in.get(), p, p.width * p.height * p.channels) < 0)
    throw std::runtime_error("Failed to bind features image (laapl)");
  MinRecogMLPLayersInfoGuard own;
  MinRecogMLPLayersInfo* info = lparams != nullptr ? lparams : own.get();
  if (SetLayersParams(MinSize{p.width, p.height}, info) < 0) throw std::runtime_error("Failed to set layers params (laapl)");
  const std::int32_t count = layers_info_->count;
  if (!mt_enabled) ClearParallel(info, count);
  FloatArrayGuard out;
  if (f.applyLayers(out.get(), in.get(), 0, count - 1, session.get(), info, -1.0f) < 0)
    throw std::runtime_error("Failed to apply neural network (laapl)");
  const auto& last = info->layers[count - 1].info;
  const std::int32_t W = last.output_width, H = last.output_height, C = last.output_channels;
  if (interleave) {
    if (piximg::SetupPrototype(dst, W, H, C, TYP_REAL32, AO_PREALLOCATED) < 0)
      throw std::runtime_error("Failed to create destination image (laapl)");
    if (FeatureVectorToImage(dst, out.get()) < 0)
      throw std::runtime_error("Failed to convert feature vector to destination image (laapl)");
  } else {
    const std::int64_t plane = static_cast<std::int64_t>(W) * H;
    if (plane > std::numeric_limits<std::int32_t>::max() ||
        piximg::SetupPrototype(dst, static_cast<int>(plane), C, 1, TYP_REAL32, AO_EMPTY) < 0)
      throw std::runtime_error("Failed to create destination image (laapl)");
    if (piximg::AllocImage(dst, 4) < 0) throw std::runtime_error("Failed to allocate solid destination image (laapl)");
    if (CopyFeatureVectorToSolidImage(dst, out.get()) < 0)
      throw std::runtime_error("Failed to convert feature vector to destination image (laapl)");
    *out_size = MinSize{W, H};
  }
  return 0;
}

int LayerApplier::ApplyIntoImage(PixImg& dst, const PixImg& src, MinRecogMLPLayersInfo* lparams,
                                 bool mt_enabled) const {
  const RecognizerFunctions& f = *recognizer_functions_;
  MrxtSession session(f, recognizer_ ? recognizer_->recognizer : nullptr,
                      "Failed to create DedIrevev recognition session (laapl)");
  FloatArrayGuard in;
  const std::int64_t length = static_cast<std::int64_t>(src.width) * src.height * src.channels;
  if (length > std::numeric_limits<std::int32_t>::max() ||
      ImageToFeatureVector(in.get(), src, static_cast<int>(length)) < 0)
    throw std::runtime_error("Failed to bind features image (laapl)");
  const std::int32_t count = layers_info_->count;
  if (!mt_enabled) ClearParallel(lparams, count);
  FloatArrayGuard out;
  if (f.applyLayers(out.get(), in.get(), 0, count - 1, session.get(), lparams, -1.0f) < 0)
    throw std::runtime_error("Failed to apply neural network (laapl)");
  // A destination of another size is a failure, not a silent success.
  return FeatureVectorToImage(dst, out.get()) < 0 ? -1 : 0;
}

}  // namespace qz::laapl

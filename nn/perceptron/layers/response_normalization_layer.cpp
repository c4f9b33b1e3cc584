#include "nn/perceptron/response_normalization_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nn/perceptron/internal/layer_common.h"

namespace Perceptron {

int ResponseNormalizationLayerBase::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&,
                                         int layer_index, bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  window_width = message.window_size().x();
  window_height = message.window_size().y();
  window_area = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{window_width} * window_height, INT32_MIN, INT32_MAX));
  input_channels = output_channels = message.channels();
  input_width = output_width = message.input_size().x();
  input_height = output_height = message.input_size().y();
  if (static_cast<std::int64_t>(message.biases_size()) != 2 * std::int64_t{input_channels}) return -1;
  // An empty window would divide by zero (N = 0).
  if (window_width < 1 || window_height < 1) return -1;
  alpha.assign(static_cast<std::size_t>(input_channels), 0.0f);
  beta.assign(static_cast<std::size_t>(input_channels), 1.0f);
  for (std::int32_t c = 0; c < input_channels; ++c) {
    alpha[static_cast<std::size_t>(c)] = message.biases(2 * c);
    beta[static_cast<std::size_t>(c)] = message.biases(2 * c + 1);
  }
  internal::LoadRange(*this, message);
  return 0;
}

int ResponseNormalizationLayerBase::Configure(const LayerParameters&) { return -3; }

void ResponseNormalizationLayerBase::ComputeOutputShape(AdditionalInfo& info) const { internal::KeepShape(info); }

void ResponseNormalizationLayerBase::FillInfo(AdditionalInfo& info) const {
  internal::FillNonSpatialInfo(*this, info);
}

int ResponseNormalizationLayerBase::GetType() const { return MRLT_RESPONSE_NORMALIZATION; }

template <typename T>
int LayerResponseNormalization<T>::Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info,
                                         float) const {
  if constexpr (!std::is_same_v<T, float>) {
    return -3;
  } else {
    if (in == nullptr || out == nullptr || info == nullptr) return -1;
    if (info->input_width != input_width || info->input_height != input_height ||
        info->input_channels != input_channels || alpha.size() != static_cast<std::size_t>(input_channels)) {
      return -1;
    }
    const int total = ShapeElements(input_width, input_height, input_channels);
    if (total < 0) return -1;
    internal::KeepShape(*info);
    const std::int64_t w = input_width, h = input_height;
    const std::int64_t hx = window_width / 2, hy = window_height / 2;
    const float area = static_cast<float>(window_area);
    const auto* src = static_cast<const float*>(in);
    auto* dst = static_cast<float*>(out);
    for (std::int64_t c = 0; c < input_channels; ++c) {
      const float* plane = src + c * w * h;
      float* target = dst + c * w * h;
      const float a = alpha[static_cast<std::size_t>(c)], b = beta[static_cast<std::size_t>(c)];
      for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t y0 = std::max<std::int64_t>(0, y - hy), y1 = std::min(h - 1, y + hy);
        for (std::int64_t x = 0; x < w; ++x) {
          const std::int64_t x0 = std::max<std::int64_t>(0, x - hx), x1 = std::min(w - 1, x + hx);
          float sum = 0.0f;
          for (std::int64_t yy = y0; yy <= y1; ++yy) {
            for (std::int64_t xx = x0; xx <= x1; ++xx) {
              const float v = plane[yy * w + xx];
              sum += v * v;
            }
          }
          const float d = std::pow(sum * a / area + 1.0f, b);
          target[y * w + x] = plane[y * w + x] / d;
        }
      }
    }
    return 0;
  }
}

template class LayerResponseNormalization<float>;
template class LayerResponseNormalization<linquant8>;
template class LayerResponseNormalization<linquant32>;

}  // namespace Perceptron

#pragma once
// Response normalisation: every value of channel c is divided by
// (1 + alpha[c] x S / N) ^ beta[c], S being the sum of squares of the input
// over a window_width x window_height window around it in the same channel
// plane (clipped at the edges) and N the window's full area. Only the float
// layer computes; the quantised layers load but refuse Apply with -3.

#include <cstdint>
#include <vector>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class ResponseNormalizationLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  // Needs the name; reads the window (field 9), the channels, the input size
  // and the (alpha, beta) pairs, channel after channel, from the biases. -1
  // when the biases are not exactly two floats per channel, or for a window
  // side below 1 (its area would divide by zero).
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // -3: not configurable from a record.
  int Configure(const LayerParameters& params) override;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

  std::int32_t window_width = 0;
  std::int32_t window_height = 0;
  std::int32_t window_area = 0;
  std::vector<float> alpha;
  std::vector<float> beta;
};

template <typename T>
class LayerResponseNormalization final : public ResponseNormalizationLayerBase {
 public:
  LayerResponseNormalization() : ResponseNormalizationLayerBase(kElementBytes<T>, kElementBytes<T>) {}
  // Float: -1 for a missing pointer or an input shape or channel count other
  // than the layer's (the output untouched); quantised layers: -3.
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
};

extern template class LayerResponseNormalization<float>;
extern template class LayerResponseNormalization<linquant8>;
extern template class LayerResponseNormalization<linquant32>;

}  // namespace Perceptron

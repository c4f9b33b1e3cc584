#pragma once
// Sum layers add input_count equally shaped blocks element by element (the
// join of a skip connection or of parallel branches). The input buffer holds
// the blocks one after another (the layer's range selects them in the
// network's buffer); the output is one block. Only the float layer computes.

#include <cstdint>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class SumLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  // Needs the name, the channels and the input size (all positive); the
  // range's length must be a whole number of blocks (no range: no blocks).
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  int Configure(const LayerParameters& params) override;
  // One block times input_count.
  int GetInputSize(const AdditionalInfo& info) const override;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

  std::int32_t input_count = 1;
};

template <typename T>
class LayerSum final : public SumLayerBase {
 public:
  LayerSum() : SumLayerBase(kElementBytes<T>, kElementBytes<T>) {}
  // Float: -1 for a missing pointer or an info range that does not hold
  // exactly input_count blocks; quantised layers: -3.
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
};

extern template class LayerSum<float>;
extern template class LayerSum<linquant8>;
extern template class LayerSum<linquant32>;

}  // namespace Perceptron

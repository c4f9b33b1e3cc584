#pragma once
// Fully connected layers: out[o] = bias[o] + sum over i of W[o][i] * in[i],
// the whole input taken as one vector. Only the float layer computes; the
// linquant32 layer loads and reports its shapes but refuses Apply (-3), and a
// linquant8 layer cannot be loaded at all.

#include <cstdint>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class FullyConnectedLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

 protected:
  // Owns the blocks of the biases, the weights and the packed weights.
  BlockStorage weight_storage;
};

// The float layer's packed weights: the outputs cut into panels of 48, then
// 16, then 4 outputs, then one panel of the last 1 to 3 outputs padded with
// zeros to 4; each panel holds, input after input, the weights of its outputs
// for that input. inputs * ceil4(outputs) values are written.
void PackFullyConnectedWeights(const BlockMatrix<float>& weights, float* packed);

template <typename T>
class LayerFullyConnected final : public FullyConnectedLayerBase {
 public:
  LayerFullyConnected() : FullyConnectedLayerBase(kElementBytes<T>, kElementBytes<T>) {}

  // Needs the name and the weight table's size (x inputs, y outputs, both
  // positive), one of its three encodings holding at least x * y values (a
  // linquant32 layer also a non-zero integer divisor) and y biases ("Inconsistent
  // layer: " and the name on the standard error stream otherwise). -1 on
  // failure, -2 when the weight memory cannot be had; a linquant8 layer
  // always gives -1.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // Float: the weights and biases of the record; quantised layers: -3.
  int Configure(const LayerParameters& params) override;
  // Float: -1 for a missing pointer or an input size other than the layer's;
  // quantised layers: -3.
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;

  BlockBuffer<CodeOf<T>> biases;
  // outputs x inputs, column-major: W[o][i] at o + i * outputs.
  BlockMatrix<CodeOf<T>> weights;
  BlockBuffer<float> packed_weights;

 private:
  // Takes the blocks and fills them from row-major weights (by output) and
  // biases; the shape follows.
  int SetWeights(std::int32_t input_count, std::int32_t output_count, const CodeOf<T>* row_major_weights,
                 const float* bias_values, std::int64_t bias_count);
};

extern template class LayerFullyConnected<float>;
extern template class LayerFullyConnected<linquant8>;
extern template class LayerFullyConnected<linquant32>;

}  // namespace Perceptron

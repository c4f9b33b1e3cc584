#pragma once
// Neuron layers apply one activation function to every element of their
// input (the softmax to the buffer as a whole) and keep its shape and element
// type. Quantised layers decode each code with the buffer's scale and zero
// point, apply the function and encode the result with the same parameters,
// so the quantisation passes through to the next layer unchanged.

#include <cstdint>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

// The activation and its parameters: a is the softmax gain; b and c the
// slope, cap, exponent, mix weight or offset, by kind.
struct NeuronParameters {
  std::int32_t activation = AK_TANH;
  float param_a = 1.0f;
  float param_b = 1.0f;
  float param_c = 0.0f;
};

// The float activation over n elements, in single precision with the C
// library's expf, logf and powf. The softmax gain is scale * a when scale > 0,
// else a. Kinds without a function (10, above 16) leave the output as it is.
void ApplyNeuronFunction(const NeuronParameters& params, const float* in, float* out, std::int64_t n,
                         float scale);

class NeuronLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  // Needs the name and the activation (model codes 0 to 14; 10 to 14 are
  // stored as kinds 11 to 15); reads a, b, c when present, the channels and
  // the input size (-1 when absent; a present one must be positive) and the
  // range.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // Takes channels, shape, kind and the parameters present; -1 for a kind
  // that is not an ActivationKind.
  int Configure(const LayerParameters& params) override;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

  NeuronParameters parameters;
};

template <typename T>
class LayerNeuron final : public NeuronLayerBase {
 public:
  LayerNeuron() : NeuronLayerBase(kElementBytes<T>, kElementBytes<T>) {}
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
};

extern template class LayerNeuron<float>;
extern template class LayerNeuron<linquant8>;
extern template class LayerNeuron<linquant32>;

}  // namespace Perceptron

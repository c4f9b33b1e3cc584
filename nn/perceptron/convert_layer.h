#pragma once
// Convert layers change the element type of a buffer and keep its shape: they
// quantise floats with a scale (and zero point) derived from the buffer's own
// range, dequantise codes, re-express linquant8 codes as linquant32 codes,
// requantise linquant32 codes to linquant8, or copy. The loader inserts one
// wherever the element type changes between layers and one at the end when
// the last layer's output is not float.

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class ConvertLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  // Reads the channels and input size of the message the converter stands
  // before (-1 when absent) and its inputs; name "convert_layer", range -1.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  int Configure(const LayerParameters& params) override;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;
};

template <typename In, typename Out>
class LayerConvert final : public ConvertLayerBase {
 public:
  LayerConvert() : ConvertLayerBase(kElementBytes<In>, kElementBytes<Out>) {}
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
};

extern template class LayerConvert<float, float>;
extern template class LayerConvert<float, linquant8>;
extern template class LayerConvert<float, linquant32>;
extern template class LayerConvert<linquant8, float>;
extern template class LayerConvert<linquant8, linquant8>;
extern template class LayerConvert<linquant8, linquant32>;
extern template class LayerConvert<linquant32, float>;
extern template class LayerConvert<linquant32, linquant8>;
extern template class LayerConvert<linquant32, linquant32>;

}  // namespace Perceptron

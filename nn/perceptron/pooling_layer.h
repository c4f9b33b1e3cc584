#pragma once
// Pooling layers reduce each channel group over windows on a grid: average,
// maximum, minimum or sum of the window's elements inside the input (padding
// contributes no elements; the average divides by the elements inside). The
// channels form `groups` equal groups, one output plane per group; a group of
// several channels reduces the window over all its channels. Quantised
// outputs keep the input's quantisation.

#include <cstdint>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class PoolingLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  // Needs the name, the channels, padding type 0 (field 29; "Unsupported
  // pooling padding type" otherwise), the padding, the stride ("Wrong stride"
  // below 1), the input size, the window and the kind (0 average, 1 maximum,
  // 2 minimum); the channels must divide into the groups ("In pooling
  // channels must be divisible by groups like in convolutions"). Channels,
  // groups, input sizes and windows below 1 and negative paddings are refused
  // too. -1 on failure.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // Channels, groups, padding, stride, input size, window (not clipped), kind
  // text ("avg", "max", "min", "sum"), padding type and whole-extent flags.
  int Configure(const LayerParameters& params) override;
  // One row of the input: the vertical pass's scratch.
  std::size_t GetWorkspaceSize(const AdditionalInfo& info) const override;
  // The output for the info's actual input: the window clipped to the input
  // (or the whole extent), written to the info's window first; "Unknown
  // pooling type" on the standard error stream for a padding type other than
  // 0 and 1, and the output fields are then left as they were.
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

  std::int32_t channels = 0;
  std::int32_t groups = 0;
  std::int32_t padding_type = PPT_CEIL;
  std::int32_t pad_x = 0;
  std::int32_t pad_y = 0;
  std::int32_t stride_x = 0;
  std::int32_t stride_y = 0;
  std::int32_t window_width = 0;
  std::int32_t window_height = 0;
  bool whole_width = false;
  bool whole_height = false;
  std::int32_t kind = PK_AVG;

 protected:
  // The checks of Apply that need no element type: -1 for a missing pointer,
  // an input that does not divide into the groups, or a window that could hold
  // no input element.
  int CheckApply(const void* in, const void* out, AdditionalInfo* info) const;
};

template <typename T>
class LayerPooling final : public PoolingLayerBase {
 public:
  LayerPooling() : PoolingLayerBase(kElementBytes<T>, kElementBytes<T>) {}
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
};

extern template class LayerPooling<float>;
extern template class LayerPooling<linquant8>;
extern template class LayerPooling<linquant32>;

}  // namespace Perceptron
